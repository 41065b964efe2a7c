// The key decoder under a stream a terminal and a link could deliver: typed
// keys, pastes of any content (their own end and start markers, NUL bytes
// and control codes included) and the terminal's answers to requests the
// device awaits, cut into reads at random places and random delays. Broken
// if a byte of a paste or of an answer ever comes out as a typed key or a
// typed refusal, or if a key that was typed comes out as some other key.
// (Pasted text that happens to hold an answer may be taken for one: that is
// no key.)
//
// Within one paste or one answer the pieces come at most 100 ms apart (a
// slow link, a network's packets). The one cut no decoder can tell from
// typing, a paste's start marker cut just behind its Esc with the rest later
// than the Esc wait, is not made: that Esc reads as the Esc key by design.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/keys.h"

using namespace tavo;
using namespace tavo::fuzz;

namespace {

struct Bytes {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    std::uint8_t Next() { return at < size ? data[at++] : 0; }
    bool Done() const { return at >= size; }
};

// What may be typed, each with the key it must give. A typed letter is
// never one that a paste or an answer can hold, so a leak shows.
struct TypedKey {
    const char* bytes;
    KeyPress key;
};
const TypedKey kTyped[] = {
    {"a", {'a', 0}},    {"b", {'b', 0}},         {"e", {'e', 0}},         {"j", {'j', 0}},
    {"\r", {13, 0}},    {"\x1bOP", {0, ScanF1}}, {"\x1b[A", {0, ScanUp}}, {"\x1b[21~", {0, ScanF10}},
    {"\x1br", {0, 19}}, {"\x1b", {27, 0}},  // a lone Esc: what follows it comes later than the wait
};
constexpr std::size_t kTypedCount = sizeof kTyped / sizeof kTyped[0];
constexpr std::size_t kLoneEsc = kTypedCount - 1;

// One read: its bytes, when it comes, and how many answers have begun by
// its end (their requests are outstanding from then on at the latest).
struct Read {
    std::string bytes;
    long long at;
    int statusBegun;
    int cursorBegun;
};

struct Stream {
    std::vector<Read> reads;
    std::vector<KeyPress> typed;
    long long now = 0;
    int status = 0;
    int cursor = 0;
    bool afterLoneEsc = false;
};

void Append(Stream& s, const std::string& bytes, long long gap) {
    s.now += gap;
    if (gap == 0 && !s.reads.empty())
        s.reads.back().bytes += bytes;
    else
        s.reads.push_back(Read{bytes, s.now, 0, 0});
    s.reads.back().statusBegun = s.status;
    s.reads.back().cursorBegun = s.cursor;
}

// Bytes cut at up to three places, the pieces 0..100 ms apart; the first
// piece joins the read before it after gap.
void AppendCut(Stream& s, const std::string& bytes, long long gap, bool pasteStart, Bytes& in) {
    std::vector<std::size_t> cuts;
    const int n = in.Next() % 4;
    for (int i = 0; i < n; ++i) {
        const std::size_t at = 1 + in.Next() % (bytes.size() > 1 ? bytes.size() - 1 : 1);
        if (at < bytes.size() && (cuts.empty() || at > cuts.back())) cuts.push_back(at);
    }
    std::size_t from = 0;
    for (std::size_t i = 0; i <= cuts.size(); ++i) {
        const std::size_t to = i < cuts.size() ? cuts[i] : bytes.size();
        long long delay = i == 0 ? gap : in.Next() % 101;
        if (pasteStart && i == 1 && from == 1) delay %= kEscDelayMs;
        Append(s, bytes.substr(from, to - from), delay);
        from = to;
    }
}

void AddPaste(Stream& s, long long gap, Bytes& in) {
    std::string text;
    const int length = in.Next() % 64;
    for (int i = 0; i < length && !in.Done(); ++i) {
        std::uint8_t b = in.Next();
        if (b == 0xF0) {
            text += kPasteEnd;
        } else if (b == 0xF1) {
            text += kPasteStart;
        } else if (b == 0xF2) {
            text += std::string(300, '\0');
        } else {
            if (b >= 'a' && b <= 'z') b = static_cast<std::uint8_t>(b - 'a' + 'A');
            text += static_cast<char>(b);
        }
    }
    AppendCut(s, kPasteStart + text + kPasteEnd, gap, true, in);
}

void AddAnswer(Stream& s, long long gap, Bytes& in) {
    std::string answer;
    if (in.Next() % 2 == 0) {
        answer = "\x1b[0n";
        ++s.status;
    } else {
        answer = "\x1b[" + std::to_string(1 + in.Next() % 99) + ";" + std::to_string(1 + in.Next() % 200) + "R";
        ++s.cursor;
    }
    AppendCut(s, answer, gap, false, in);
}

void BuildStream(Bytes& in, Stream& s) {
    while (!in.Done() && s.reads.size() < 400) {
        const std::uint8_t what = in.Next();
        const std::uint8_t g = in.Next();
        long long gap = g < 64 ? 0 : (g < 192 ? g - 63 : (g - 191) * 16);
        const int kind = what % 4;
        if (kind <= 1) {
            // Typed keys never come within the Esc wait of a lone Esc: the
            // two would be one Alt key.
            if (s.afterLoneEsc && gap <= kCutWaitMs) gap = kCutWaitMs + 1;
            const std::size_t k = (what / 4) % kTypedCount;
            Append(s, kTyped[k].bytes, gap);
            s.typed.push_back(kTyped[k].key);
            s.afterLoneEsc = k == kLoneEsc;
            continue;
        }
        if (kind == 2)
            AddPaste(s, gap, in);
        else
            AddAnswer(s, gap, in);
        s.afterLoneEsc = false;
    }
}

void CountReplies(const std::vector<DecodedInput>& out, std::size_t& seen, int& status, int& cursor) {
    for (; seen < out.size(); ++seen) {
        if (out[seen].Kind != InputKind::Reply) continue;
        if (out[seen].Reply.Kind == ReplyKind::Status) ++status;
        if (out[seen].Reply.Kind == ReplyKind::CursorPosition) ++cursor;
    }
}

// With FUZZ_DECODER_SHOW set, a replayed input shows its reads and what
// came of them.
void Show(const Stream& s, const std::vector<DecodedInput>& out) {
    if (std::getenv("FUZZ_DECODER_SHOW") == nullptr) return;
    for (const Read& r : s.reads) {
        std::fprintf(stderr, "read at %lld:", r.at);
        for (char c : r.bytes) {
            const auto b = static_cast<unsigned char>(c);
            if (b >= 0x21 && b < 0x7f)
                std::fprintf(stderr, "%c", b);
            else
                std::fprintf(stderr, "<%02x>", b);
        }
        std::fprintf(stderr, "\n");
    }
    for (const DecodedInput& k : out)
        std::fprintf(stderr, "out kind %d ch %d scan %d source %d reply %d\n", static_cast<int>(k.Kind), k.Press.ch,
                     k.Press.scan, k.Press.source, static_cast<int>(k.Reply.Kind));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes in{data, size};
    Stream s;
    BuildStream(in, s);
    if (s.reads.empty()) return 0;

    KeyDecoder d = KeyDecoderFor({}, true);
    std::vector<DecodedInput> out;
    std::size_t counted = 0;
    int statusSeen = 0;
    int cursorSeen = 0;
    // As the device does: wake at each deadline, and tell the decoder before
    // each feed which answers are owed (the request goes out before its
    // answer begins, so an answer beginning in the next read is owed too).
    for (std::size_t r = 0; r <= s.reads.size(); ++r) {
        const long long at = r < s.reads.size() ? s.reads[r].at : -1;
        for (auto deadline = KeyDeadline(d); deadline && (at < 0 || *deadline < at); deadline = KeyDeadline(d)) {
            CountReplies(out, counted, statusSeen, cursorSeen);
            const Read& next = s.reads[r < s.reads.size() ? r : s.reads.size() - 1];
            AwaitReplies(d, next.statusBegun - statusSeen, next.cursorBegun - cursorSeen);
            FeedKeys(d, "", *deadline, out);
        }
        if (r == s.reads.size()) break;
        CountReplies(out, counted, statusSeen, cursorSeen);
        const Read& ahead = s.reads[r + 1 < s.reads.size() ? r + 1 : r];
        AwaitReplies(d, ahead.statusBegun - statusSeen, ahead.cursorBegun - cursorSeen);
        FeedKeys(d, s.reads[r].bytes, s.reads[r].at, out);
    }

    Show(s, out);
    // Every typed key that came out is the next one typed, or a later one:
    // a typed key right behind a paste may be taken into it, never the
    // other way round.
    std::size_t next = 0;
    for (const DecodedInput& k : out) {
        Check(k.Kind != InputKind::Refused, "a bell for bytes nobody typed");
        if (k.Kind != InputKind::Key || k.Press.source != Typed) continue;
        while (next < s.typed.size() && (s.typed[next].ch != k.Press.ch || s.typed[next].scan != k.Press.scan)) ++next;
        Check(next < s.typed.size(), "a byte of a paste or an answer came out as a typed key");
        ++next;
    }
    return 0;
}
