#!/usr/bin/python
# -*- coding: utf-8 -*-

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
---
module: tavo_config
short_description: Hold the settings of a TAVO shop
version_added: "1.0.0"
description:
  - Holds the settings that the TAVO invoicing program reads from C(TAVO.CNF)
    in a shop's directory, through the C(tavo-config) program installed on the
    managed machine.
  - It reads the settings with C(tavo-config --list --json), changes them with
    one C(tavo-config --set) for all the settings given, which are saved
    together or not at all, and resets them with C(tavo-config --reset). Every
    value therefore goes through the program's own rules, the same as its
    screens apply; a value that the program refuses fails the task with the
    program's message, and the shop's file is left as it was.
  - What counts as a change is what the program would store, not the text
    given, so C(TaxOnLabor=false) does not change a shop that holds C(FALSE).
    The module learns it by letting the program store the values in a copy of
    the file in a temporary directory; the shop's own file is written only when
    a value would change.
  - Settings that are not named keep their values.
author:
  - The tavo-config developers
extends_documentation_fragment:
  - ansible.builtin.action_common_attributes
attributes:
  check_mode:
    support: full
    details: A value that the program would refuse fails the task in check mode as well.
  diff_mode:
    support: full
    details: Shows one C(Name=value) line before and after for each setting that changes.
  platform:
    platforms: posix
options:
  path:
    description:
      - The shop's directory, the one that holds (or will hold) C(TAVO.CNF).
      - It must exist; the module does not create it.
    type: path
    required: true
    aliases: [directory]
  settings:
    description:
      - The settings to hold, as a mapping of setting name to value.
      - The names are those that C(tavo-config --list) prints (C(TaxRate),
        C(HeaderLine1), ...), in any case.
      - C(HeadingStyle), a letter from C(A) to C(F), sets the three heading
        characters C(LineChar), C(LeftFiller) and C(RightFiller) to one of the
        styles of the program's screen; those three can also be given, but only
        all three together.
      - Values are texts. Quote them in YAML, since YAML reads C(.065) as a
        number and would give C(0.065). C(true) and C(false) are taken for
        C(TaxOnLabor) and C(UseLetterhead), and whole numbers for
        C(StartingCustomerId), C(InvoiceCopies), C(StartLine) and
        C(AddressTab); any other value that is not a text fails the task.
      - Must be empty when I(state=absent).
    type: dict
    default: {}
  state:
    description:
      - C(present) holds the values of I(settings).
      - C(absent) resets every setting to its default by deleting C(TAVO.CNF)
        with C(tavo-config --reset); it changes nothing where there is no
        C(TAVO.CNF).
    type: str
    choices: [present, absent]
    default: present
  executable:
    description:
      - The path of the C(tavo-config) program on the managed machine.
      - By default C(tavo-config) is looked for on C(PATH).
    type: path
  backup:
    description:
      - Before a change, keep a copy of the settings as they were, in the form
        C(tavo-config --list) prints them (one C(Name=value) line each), beside
        C(TAVO.CNF) in a file named after the time of the change, such as
        C(TAVO.CNF.2026-12-25@10.34.34.list), a name that FAT, exFAT, NTFS
        and Windows shares take too. C(tavo-config --load) restores it, and
        the backups of earlier versions of this module, whose names hold
        colons, as well.
      - The backup gets the owner and group of C(TAVO.CNF) where the module
        may give them; where it may not, it is never readable by more users
        than C(TAVO.CNF) is.
      - Nothing is kept when there is no C(TAVO.CNF) yet, nor in check mode.
    type: bool
    default: false
notes:
  - The program must be a version that knows C(--list --json).
  - A C(TAVO.CNF) that belongs to another version of TAVO, or that cannot be
    read, fails the task with the program's line when I(state=present), and
    nothing is written; I(state=absent) resets it.
  - Values and names reach the program as UTF-8; the program keeps them in
    code page 437 and refuses characters that it does not have.
  - The manual page of C(tavo-config) gives the rule of every setting.
"""

EXAMPLES = r"""
- name: Hold the tax rate and the six header lines
  tavo.config.tavo_config:
    path: /srv/shops/main-street
    settings:
      TaxRate: ".065"
      HeaderLine1: "SMITH & SONS HARDWARE"
      HeaderLine2: "12 Main Street"
      HeaderLine3: "Springfield"
      HeaderLine4: ""
      HeaderLine5: ""
      HeaderLine6: ""
    backup: true

- name: Plain text headings and two copies of each invoice
  tavo.config.tavo_config:
    path: "{{ shop_dir }}"
    executable: /opt/tavo/bin/tavo-config
    settings:
      HeadingStyle: F
      InvoiceCopies: 2
      TaxOnLabor: false

- name: Back to the defaults
  tavo.config.tavo_config:
    path: /srv/shops/old-town
    state: absent
"""

RETURN = r"""
settings:
  description:
    - Every setting after the task, by name, as C(tavo-config --list --json)
      gives them; in check mode, what they would be.
  returned: success
  type: dict
  sample: {"SalesCategory1": "Sale Cat #1", "TaxRate": ".065", "HeaderLine1": "SMITH & SONS HARDWARE"}
changes:
  description:
    - For each setting that changed (or would change in check mode), its value
      before and after.
  returned: success
  type: dict
  sample: {"TaxRate": {"before": ".05", "after": ".065"}}
backup_file:
  description: The file that holds the settings as they were before the change.
  returned: when I(backup=true) and the settings changed
  type: str
  sample: /srv/shops/main-street/TAVO.CNF.2026-12-25@10.34.34.list
rc:
  description: The exit status of the C(tavo-config) call that failed.
  returned: failure
  type: int
  sample: 1
stderr:
  description: What the C(tavo-config) call that failed wrote on standard error.
  returned: failure
  type: str
  sample: 'tavo-config: cannot set TaxRate to "6.5": a number not above .999 nor below 0, ...'
"""

import errno
import json
import os
import shutil
import tempfile
import time

from ansible.module_utils.basic import AnsibleModule
from ansible.module_utils.common.text.converters import to_native, to_text
from ansible.module_utils.six import integer_types, string_types
from ansible.module_utils.six.moves import shlex_quote

SETTINGS_FILE = "TAVO.CNF"
# Settings whose YAML truth values and whole numbers cannot be mistaken.
TRUTH_SETTINGS = ("taxonlabor", "useletterhead")
NUMBER_SETTINGS = ("startingcustomerid", "invoicecopies", "startline", "addresstab")


def given_texts(module, settings):
    """The settings as (name, text) pairs, in the order given."""
    texts = []
    for name, value in settings.items():
        name = to_text(name)
        if not name or "=" in name:
            module.fail_json(msg="'%s' is no setting name" % name)
        key = name.lower()
        if isinstance(value, bool):
            if key not in TRUTH_SETTINGS:
                module.fail_json(msg="%s is a text: quote its value" % name)
            value = "TRUE" if value else "FALSE"
        elif isinstance(value, integer_types):
            if key not in NUMBER_SETTINGS:
                module.fail_json(msg="%s is a text: quote its value" % name)
            value = str(value)
        elif not isinstance(value, string_types):
            module.fail_json(msg="%s is a text: quote its value (YAML read it as %s)" % (name, type(value).__name__))
        texts.append((name, value))
    return texts


def run(module, args, encoding="utf-8", shown=None, discard=None):
    """Runs the program; a failure fails the task with the program's first
    line, and names the command as shown (the shop's, for a scratch run).
    A failure removes the file discard, a backup of a change not made."""
    rc, out, err = module.run_command(args, encoding=encoding)
    if rc != 0:
        if discard:
            try:
                os.unlink(discard)
            except OSError:
                pass
        err_text = to_text(err, errors="surrogate_or_replace")
        lines = [line for line in err_text.splitlines() if line.strip()]
        msg = lines[0] if lines else "%s exited with status %d" % (args[0], rc)
        module.fail_json(msg=msg, rc=rc, stderr=err_text, cmd=" ".join(shlex_quote(a) for a in shown or args))
    return out


def read_settings(module, exe, directory):
    out = run(module, [exe, "-C", directory, "--list", "--json"])
    try:
        values = json.loads(out)
    except ValueError as e:
        values = None
        reason = to_native(e)
    else:
        reason = "not one object of texts"
    if not isinstance(values, dict) or not all(isinstance(v, string_types) for v in values.values()):
        module.fail_json(
            msg="%s --list --json did not give the settings (%s): is it a version that knows --json?" % (exe, reason)
        )
    return values


def set_args(exe, directory, texts):
    args = [exe, "-C", directory]
    for name, value in texts:
        args += ["--set", "%s=%s" % (name, value)]
    return args


def stored_values(module, exe, directory, texts):
    """The settings as the program would store the values given, found by
    letting it store them in a copy of the shop's file."""
    scratch = tempfile.mkdtemp(prefix="tavo-config-", dir=module.tmpdir)
    try:
        source = os.path.join(directory, SETTINGS_FILE)
        if os.path.exists(source):
            try:
                shutil.copyfile(source, os.path.join(scratch, SETTINGS_FILE))
            except (IOError, OSError) as e:
                module.fail_json(msg="cannot read %s: %s" % (source, to_native(e)))
        run(module, set_args(exe, scratch, texts), shown=set_args(exe, directory, texts))
        return read_settings(module, exe, scratch)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def default_values(module, exe):
    scratch = tempfile.mkdtemp(prefix="tavo-config-", dir=module.tmpdir)
    try:
        return read_settings(module, exe, scratch)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


# What a file system without owners or modes (FAT, exFAT, many shares)
# answers to a change of them: there is nothing to keep there.
NOT_KEPT_HERE = (errno.EPERM, errno.ENOSYS, errno.ENOTSUP, errno.EOPNOTSUPP)


def settle_backup(fd, original):
    """Gives the backup the original's owner, group and mode where it may,
    and where it may not, takes from its mode what the original would not
    give: the group of a setgid directory never reads what the original's
    group keeps to itself."""
    mode = original.st_mode & 0o777
    own = os.fstat(fd)
    if (own.st_uid, own.st_gid) != (original.st_uid, original.st_gid):
        for uid in (original.st_uid, -1):
            try:
                os.fchown(fd, uid, original.st_gid)
                break
            except OSError:
                pass
        own = os.fstat(fd)
    # The module's own user read the original to list it, so only the
    # group can widen what the backup gives.
    if own.st_gid != original.st_gid:
        mode &= ~0o070
    try:
        os.fchmod(fd, mode)
    except OSError as e:
        if e.errno not in NOT_KEPT_HERE:
            raise


def keep_backup(module, exe, directory):
    """Writes the --list form of the settings beside the file, readable by
    no one the file keeps out."""
    listing = run(module, [exe, "-C", directory, "--list"], encoding=None)
    source = os.path.join(directory, SETTINGS_FILE)
    original = os.stat(source)
    # No colon: a shop's folder may be on FAT or a Windows share.
    stamp = time.strftime("%Y-%m-%d@%H.%M.%S")
    backup = os.path.join(directory, "%s.%s.list" % (SETTINGS_FILE, stamp))
    n = 1
    while True:
        try:
            # The owner's alone until its owner, group and mode are settled.
            fd = os.open(backup, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
            break
        except OSError as e:
            if e.errno == errno.EEXIST:
                n += 1
                backup = os.path.join(directory, "%s.%s.%d.list" % (SETTINGS_FILE, stamp, n))
                continue
            module.fail_json(msg="cannot keep a backup in %s: %s" % (directory, to_native(e.strerror)))
    try:
        settle_backup(fd, original)
        view = memoryview(listing)
        while view:
            view = view[os.write(fd, view):]
        os.fsync(fd)
    except OSError as e:
        os.close(fd)
        os.unlink(backup)
        module.fail_json(msg="cannot keep a backup in %s: %s" % (directory, to_native(e.strerror)))
    os.close(fd)
    return backup


def changes_between(before, after):
    changes = {}
    for name, value in after.items():
        if before.get(name) != value:
            changes[name] = {"before": before.get(name), "after": value}
    return changes


def diff_of(directory, changes, before_note=None):
    path = os.path.join(directory, SETTINGS_FILE)
    diff = {
        "before_header": path if before_note is None else "%s (%s)" % (path, before_note),
        "after_header": path,
        "before": "",
        "after": "",
    }
    for name, change in changes.items():
        if change["before"] is not None:
            diff["before"] += "%s=%s\n" % (name, change["before"])
        diff["after"] += "%s=%s\n" % (name, change["after"])
    return diff


def hold(module, exe, directory, texts):
    before = read_settings(module, exe, directory)
    # Values that are already held still go through the program's rules, so
    # that a value it refuses fails on every shop alike.
    if not texts:
        module.exit_json(changed=False, settings=before, changes={})
    after = stored_values(module, exe, directory, texts)
    changes = changes_between(before, after)
    result = dict(changed=bool(changes), settings=after, changes=changes)
    if changes and not module.check_mode:
        if module.params["backup"] and os.path.exists(os.path.join(directory, SETTINGS_FILE)):
            result["backup_file"] = keep_backup(module, exe, directory)
        run(module, set_args(exe, directory, texts), discard=result.get("backup_file"))
        after = read_settings(module, exe, directory)
        changes = changes_between(before, after)
        result.update(changed=bool(changes), settings=after, changes=changes)
    if module._diff:
        result["diff"] = diff_of(directory, changes)
    module.exit_json(**result)


def reset(module, exe, directory):
    path = os.path.join(directory, SETTINGS_FILE)
    if not os.path.lexists(path):
        module.exit_json(changed=False, settings=read_settings(module, exe, directory), changes={})
    # A file that the program cannot list (another version's, or unreadable)
    # is what a reset is for: it goes without a listing before it.
    rc, out, err = module.run_command([exe, "-C", directory, "--list", "--json"])
    before = {}
    before_note = None
    if rc == 0:
        try:
            before = json.loads(out)
        except ValueError:
            before_note = "not listed"
    else:
        lines = [line for line in to_text(err).splitlines() if line.strip()]
        before_note = lines[0] if lines else "not listed"
    after = default_values(module, exe)
    changes = changes_between(before, after) if before_note is None else {}
    result = dict(changed=True, settings=after, changes=changes)
    if not module.check_mode:
        if module.params["backup"] and before_note is None:
            result["backup_file"] = keep_backup(module, exe, directory)
        run(module, [exe, "-C", directory, "--reset"], discard=result.get("backup_file"))
    if module._diff:
        result["diff"] = diff_of(directory, changes, before_note)
    module.exit_json(**result)


def main():
    module = AnsibleModule(
        argument_spec=dict(
            path=dict(type="path", required=True, aliases=["directory"]),
            settings=dict(type="dict", default={}),
            state=dict(type="str", default="present", choices=["present", "absent"]),
            executable=dict(type="path"),
            backup=dict(type="bool", default=False),
        ),
        supports_check_mode=True,
    )
    exe = module.params["executable"] or module.get_bin_path("tavo-config", required=True)
    directory = module.params["path"]
    texts = given_texts(module, module.params["settings"])
    if module.params["state"] == "absent":
        if texts:
            module.fail_json(msg="state=absent resets every setting: give no settings with it")
        reset(module, exe, directory)
    hold(module, exe, directory, texts)


if __name__ == "__main__":
    main()
