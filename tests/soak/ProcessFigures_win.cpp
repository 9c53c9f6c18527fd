#include "ProcessFigures.h"

#include <windows.h>
#include <psapi.h>

#include <vector>

namespace brisvane::soak {
namespace {

// One entry of the system handle table (information class 16), in the layout
// that Wine reports; the header is a count, padded to the entries' alignment.
struct SystemHandleEntry {
    ULONG OwnerPid;
    UCHAR ObjectType;
    UCHAR Flags;
    USHORT Handle;
    PVOID Object;
    ULONG Access;
};
struct SystemHandleTable {
    ULONG Count;
    SystemHandleEntry Entries[1];
};

using QuerySystemInformation = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);
constexpr ULONG SystemHandleInformation = 16;
constexpr LONG InfoLengthMismatch = static_cast<LONG>(0xC0000004);

// Wine answers GetProcessHandleCount with 0, but it does keep the system
// handle table, sockets included: count this process's entries there.
std::uint64_t HandlesFromSystemTable()
{
    const HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
    if (ntdll == nullptr) return 0;
    const auto query = reinterpret_cast<QuerySystemInformation>(
        reinterpret_cast<void*>(::GetProcAddress(ntdll, "NtQuerySystemInformation")));
    if (query == nullptr) return 0;
    std::vector<std::uint64_t> buffer(8192); // 8-byte aligned storage
    for (int attempt = 0; attempt < 10; ++attempt) {
        ULONG needed = 0;
        const auto bytes = static_cast<ULONG>(buffer.size() * sizeof(std::uint64_t));
        const LONG status = query(SystemHandleInformation, buffer.data(), bytes, &needed);
        if (status == InfoLengthMismatch) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (status != 0) return 0;
        const auto* table = reinterpret_cast<const SystemHandleTable*>(buffer.data());
        const DWORD pid = ::GetCurrentProcessId();
        std::uint64_t mine = 0;
        for (ULONG i = 0; i < table->Count; ++i) {
            if (table->Entries[i].OwnerPid == pid) ++mine;
        }
        return mine;
    }
    return 0;
}

} // namespace

ProcessFigures MeasureProcess()
{
    ProcessFigures figures;
    PROCESS_MEMORY_COUNTERS_EX memory{};
    memory.cb = sizeof memory;
    if (::GetProcessMemoryInfo(::GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory),
                               sizeof memory)) {
        // Wine leaves PrivateUsage at 0 and reports the private (anonymous)
        // memory as the page-file usage, which Windows also keeps equal to it.
        figures.PrivateBytes = memory.PrivateUsage != 0 ? memory.PrivateUsage : memory.PagefileUsage;
    }
    DWORD handles = 0;
    if (::GetProcessHandleCount(::GetCurrentProcess(), &handles) && handles != 0) {
        figures.Handles = handles;
    } else {
        figures.Handles = HandlesFromSystemTable();
    }
    return figures;
}

void KeepAHandle()
{
    [[maybe_unused]] const HANDLE kept = ::CreateEventA(nullptr, FALSE, FALSE, nullptr);
}

} // namespace brisvane::soak
