// Runs every input kept in the fuzz corpus (the seeds and each input that once
// broke something) through the same checks as the fuzz targets, so that the
// ordinary test run holds on to every case the fuzzers found.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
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

// Each corpus folder (named after its fuzz target) and the check its inputs go through.
struct Corpus {
    const char* Folder;
    Check Run;
};

// A failing row names its folder.
void PrintTo(const Corpus& corpus, std::ostream* out)
{
    *out << corpus.Folder;
}

constexpr Corpus Corpora[] = {
    {"answer_reader", &CheckAnswerReader},
    {"answer_reader_body", &CheckAnswerReaderBody},
    {"find_session", &CheckFindSession},
    {"settings_load", &CheckSettingsLoad},
    {"ssdp_answer", &CheckSsdpAnswer},
    {"device_description", &CheckDeviceDescription},
    {"tvsim_request_reader", &CheckRequestReader},
    {"tvsim_envelope", &CheckEnvelope},
    {"tvsim_page_request", &CheckPageRequest},
};

// Every seed folder holds at least this many inputs: an empty or misnamed
// folder must not pass for a replayed one.
constexpr std::size_t MinInputsPerCorpus = 5;

class CorpusReplay : public testing::TestWithParam<Corpus> {};

TEST_P(CorpusReplay, EveryInputKeepsTheTargetsRules)
{
    const Corpus& corpus = GetParam();
    const fs::path dir = fs::path(BRISVANE_FUZZ_CORPUS) / corpus.Folder;
    ASSERT_TRUE(fs::is_directory(dir)) << dir;
    std::size_t count = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        const std::vector<std::uint8_t> bytes = ReadFile(entry.path());
        ++count;
        // Each broken input is reported by name.
        EXPECT_EQ(corpus.Run(bytes.data(), bytes.size()), "") << entry.path().filename().string();
    }
    EXPECT_GE(count, MinInputsPerCorpus);
}

INSTANTIATE_TEST_SUITE_P(Corpora, CorpusReplay, testing::ValuesIn(Corpora),
                         [](const testing::TestParamInfo<Corpus>& info) { return std::string(info.param.Folder); });

// A corpus folder without a row would never be replayed.
TEST(FuzzCorpusReplay, EveryCorpusFolderHasACheck)
{
    for (const fs::directory_entry& entry : fs::directory_iterator(BRISVANE_FUZZ_CORPUS)) {
        if (!entry.is_directory()) continue;
        const std::string folder = entry.path().filename().string();
        const bool listed = std::any_of(std::begin(Corpora), std::end(Corpora),
                                        [&](const Corpus& corpus) { return folder == corpus.Folder; });
        EXPECT_TRUE(listed) << folder << " has no check in the replay";
    }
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
