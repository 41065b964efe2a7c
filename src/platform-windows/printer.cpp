#include "platform-windows/printer.h"

#include <windows.h>
#include <winspool.h>

#include <memory>

#include "console/console.h"
#include "console/cp437.h"
#include "devices/printer_file.h"

namespace tavo {

namespace {
// The text document in the code page the spooler's text printing reads.
void PageToAnsi(const CodePage& cp, const std::string& page, std::string& text) {
    std::wstring wide;
    for (char c : page) {
        const auto b = static_cast<unsigned char>(c);
        // Line ends and form feeds must stay controls; through the table they would turn into
        // printable glyphs.
        wide += (b == '\r' || b == '\n' || b == '\f') ? static_cast<wchar_t>(b) : cp.glyph[b];
    }
    text.clear();
    if (wide.empty()) return;
    const int n =
        WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    if (n <= 0) return;
    text.resize(static_cast<std::size_t>(n));
    WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), text.data(), n, nullptr, nullptr);
}

struct SpoolJob {
    std::wstring printer;
    std::string text;
    volatile LONG queued = 0;
};

DWORD WINAPI RunSpoolJob(LPVOID arg) {
    // The job owns itself from here: a job that outlives the time limit
    // still finds its data.
    std::unique_ptr<std::shared_ptr<SpoolJob>> hold(static_cast<std::shared_ptr<SpoolJob>*>(arg));
    SpoolJob& job = **hold;
    HANDLE h = nullptr;
    if (!OpenPrinterW(job.printer.data(), &h, nullptr)) return 0;
    wchar_t docName[] = L"TAVO settings report";
    wchar_t dataType[] = L"TEXT";
    DOC_INFO_1W doc{docName, nullptr, dataType};
    bool ok = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc)) != 0;
    if (ok) {
        ok = StartPagePrinter(h) != 0;
        DWORD written = 0;
        if (ok)
            ok = WritePrinter(h, job.text.data(), static_cast<DWORD>(job.text.size()), &written) &&
                 written == job.text.size();
        // Called even after a failed write, so that a started document is always ended; a failure
        // here also leaves queued at 0.
        if (!EndPagePrinter(h)) ok = false;
        if (!EndDocPrinter(h)) ok = false;
    }
    ClosePrinter(h);
    if (ok) InterlockedExchange(&job.queued, 1);
    return 0;
}
}  // namespace

bool SpoolPage(const CodePage& cp, const std::wstring& printer, const std::string& page, unsigned limitMs) {
    auto job = std::make_shared<SpoolJob>();
    job->printer = printer;
    PageToAnsi(cp, page, job->text);
    auto* arg = new std::shared_ptr<SpoolJob>(job);
    HANDLE thread = CreateThread(nullptr, 0, RunSpoolJob, arg, 0, nullptr);
    if (thread == nullptr) {
        delete arg;
        return false;
    }
    // A printer on the network may never answer; the page then goes to
    // the file and the late job is left to end by itself.
    const DWORD waited = WaitForSingleObject(thread, limitMs);
    CloseHandle(thread);
    return waited == WAIT_OBJECT_0 && job->queued != 0;
}

PrintOutcome PrintPage(const CodePage& cp, const std::string& page) {
    DWORD size = 0;
    GetDefaultPrinterW(nullptr, &size);
    bool queued = false;
    if (size > 0) {
        std::wstring name(size, L'\0');
        if (GetDefaultPrinterW(name.data(), &size)) {
            name.resize(size > 0 ? size - 1 : 0);
            queued = SpoolPage(cp, name, page);
        }
    }
    if (queued) return PrintQueued;
    return AppendToPrinterFile(PageToUtf8(page));
}

}  // namespace tavo
