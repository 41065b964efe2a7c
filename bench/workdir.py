"""The directories the benchmarks run in: a print queue that refuses (the
benchmarks never print), and the settings files they start from."""
import os
import shutil
import tempfile

VERSION = b"TAVO ORIGINAL 5.8"
MIB = 1 << 20

# A garage's settings as the shop would have them: every slot filled, names
# with code page 437 accents (0x82 e-acute, 0x8A e-grave, 0x85 a-grave,
# 0x90 E-acute), box-drawing heading characters (0xCD, 0xBA).
SHOP = [
    b"Pi\x8aces", b"Pneus", b"Huiles", b"Batteries", b"Freins", b"\x90chappement",
    b"Accessoires", b"Carrosserie", b"Peinture", b"Divers", b"MAIN-D'OEUV",
    b"1000", b"TRUE", b"\xcd", b"\xba", b"\xba", b"2", b".0775", b"FALSE", b"07", b"12",
    b"GARAGE DUPR\x90 & FILS",
    b"14, rue de la Gare",
    b"69003 Lyon",
    b"T\x82l. 04 78 12 34 56",
    b"SIRET 123 456 789 00012",
    b"Ouvert du lundi au samedi",
    b"Paiement \x85 30 jours fin de mois",
    b"P\x82nalit\x82s de retard : taux l\x82gal x 3",
    b"Garantie pi\x8aces et main-d'oeuvre 12 mois",
    b"Merci de votre confiance !",
    b"TVA non applicable, art. 293 B du CGI",
    b"R\x8aglement par ch\x8aque ou carte bancaire",
]
assert len(SHOP) == 33

# The same header lines as UTF-8, for the peers' forms.
HEADER_LINES = [line.decode("cp437") for line in SHOP[21:27]]


def shop_file(huge_total=None):
    """The shop's file; with huge_total, footer line 6 (untouched by the
    benchmarks' screens) is one line long enough to make the file that size."""
    slots = list(SHOP)
    if huge_total:
        rest = len(b"\r\n".join([VERSION] + slots[:32])) + 4
        words = b"Reglement par cheque ou carte bancaire "
        n = huge_total - rest
        slots[32] = (words * (n // len(words) + 1))[:n].rstrip() or b"x"
        slots[32] += b"x" * (n - len(slots[32]))
    data = b"\r\n".join([VERSION] + slots) + b"\r\n"
    assert not huge_total or len(data) == huge_total
    return data


def all_huge_file(total):
    """Every one of the 33 values long enough that the file is total bytes."""
    each = (total - len(VERSION) - 2) // 33 - 2
    words = b"Reglement par cheque ou carte bancaire "
    value = (words * (each // len(words) + 1))[:each]
    data = b"\r\n".join([VERSION] + [value] * 33) + b"\r\n"
    return data + b"x" * (total - len(data)) if len(data) < total else data


def lines_after_file(total):
    """The shop's file, then lines after line 34 up to total bytes."""
    data = shop_file()
    line = b"Ligne en trop apres la derniere ligne du fichier\r\n"
    n = (total - len(data)) // len(line)
    return data + line * n


def make(settings=None):
    work = tempfile.mkdtemp(prefix="tavo-bench-")
    os.mkdir(os.path.join(work, "bin"))
    lp = os.path.join(work, "bin", "lp")
    with open(lp, "w") as f:
        f.write("#!/bin/sh\nexit 1\n")
    os.chmod(lp, 0o755)
    if settings is not None:
        with open(os.path.join(work, "TAVO.CNF"), "wb") as f:
            f.write(settings)
    return work


def remove(work):
    shutil.rmtree(work, ignore_errors=True)
