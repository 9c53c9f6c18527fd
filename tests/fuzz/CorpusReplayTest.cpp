// Runs every input kept in the fuzz corpus (the seeds and each input that once
// broke something) through the same checks as the fuzz targets, so that the
// ordinary test run holds on to every case the fuzzers found.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/FuzzChecks.h"

namespace brisvane::fuzz {
namespace {

namespace fs = std::filesystem;

using Check = std::string (*)(const std::uint8_t*, std::size_t);

std::vector<std::uint8_t> ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Returns how many inputs were checked; each broken one is reported by name.
std::size_t ReplayCorpus(const char* target, Check check)
{
    const fs::path dir = fs::path(BRISVANE_FUZZ_CORPUS) / target;
    std::size_t count = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        const std::vector<std::uint8_t> bytes = ReadFile(entry.path());
        ++count;
        EXPECT_EQ(check(bytes.data(), bytes.size()), "") << entry.path().filename().string();
    }
    return count;
}

TEST(FuzzCorpusReplay, AnswerReaderKeepsItsRulesOnEveryCorpusInput)
{
    EXPECT_GE(ReplayCorpus("answer_reader", &CheckAnswerReader), 5u);
}

TEST(FuzzCorpusReplay, AnswerReaderBodyKeepsItsRulesOnEveryCorpusInput)
{
    EXPECT_GE(ReplayCorpus("answer_reader_body", &CheckAnswerReaderBody), 5u);
}

TEST(FuzzCorpusReplay, FindSessionKeepsItsRulesOnEveryCorpusInput)
{
    EXPECT_GE(ReplayCorpus("find_session", &CheckFindSession), 5u);
}

TEST(FuzzCorpusReplay, SettingsLoadKeepsItsRulesOnEveryCorpusInput)
{
    EXPECT_GE(ReplayCorpus("settings_load", &CheckSettingsLoad), 5u);
}

TEST(FuzzCorpusReplay, SsdpAnswerKeepsItsRulesOnEveryCorpusInput)
{
    EXPECT_GE(ReplayCorpus("ssdp_answer", &CheckSsdpAnswer), 5u);
}

TEST(FuzzCorpusReplay, DeviceDescriptionKeepsItsRulesOnEveryCorpusInput)
{
    EXPECT_GE(ReplayCorpus("device_description", &CheckDeviceDescription), 5u);
}

TEST(FuzzCorpusReplay, TvsimRequestReaderKeepsItsRulesOnEveryCorpusInput)
{
    EXPECT_GE(ReplayCorpus("tvsim_request_reader", &CheckRequestReader), 5u);
}

TEST(FuzzCorpusReplay, TvsimEnvelopeKeepsItsRulesOnEveryCorpusInput)
{
    EXPECT_GE(ReplayCorpus("tvsim_envelope", &CheckEnvelope), 5u);
}

// Ordinary inputs pass the checks: a sized answer cut in pieces, and a key
// whose second value has a wrong type (the load must stop with its error).
TEST(FuzzCorpusReplay, ChecksPassOrdinaryInputs)
{
    const std::string ok = std::string("\x0A\x03\x07", 3) + "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc";
    EXPECT_EQ(CheckAnswerReader(reinterpret_cast<const std::uint8_t*>(ok.data()), ok.size()), "");
    const std::uint8_t settings[] = {0x01, 0x03, 2, 'A', 0, 0x09, 1, 7}; // TV1_NAME "A"; TV2_NAME a DWORD
    EXPECT_EQ(CheckSettingsLoad(settings, sizeof settings), "");
}

} // namespace
} // namespace brisvane::fuzz
