// The forwarders of libulmaxa with a document that records what it receives.
#include "ulmaxa/exports.hpp"
#include "vembly/exports.hpp"

#include "support/compound_check.hpp"
#include "support/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <pthread.h>
#include <string>
#include <vector>

namespace {

using ulmaxa::ProxyArg;

// Records each operation as its order number and arguments; returns
// 100 + the order number.
class RecordingDocument : public CZelmiDoc {
public:
    // Pointer arguments are kept in args as the addresses received, so comparing two Args lists
    // checks identity and not the values pointed to. Operations that take a plain number store it
    // in integer or real instead; a field that an operation does not use stays 0.
    struct Call {
        int operation;
        std::vector<ProxyArg> args;
        std::int64_t integer = 0;
        double real = 0;
    };
    std::vector<Call> calls;
    // SyncMessage copies the whole record here, so a test can inspect it after the forwarder has
    // returned without following the pointer kept in args.
    ulmaxa::CalcMessage message;

    std::int32_t ExitCode() override { return record({1, {}}); }
    std::int32_t SyncMessage(const ulmaxa::CalcMessage* m) override
    {
        message = *m;
        return record({2, {m}});
    }
    std::int32_t AsyncMessage(ProxyArg a) override { return record({3, {a}}); }
    std::int32_t AsyncMessage4(ProxyArg a, ProxyArg b, ProxyArg c, ProxyArg d) override
    {
        return record({4, {a, b, c, d}});
    }
    std::int32_t ViewerDataId(ProxyArg a, ProxyArg b) override { return record({5, {a, b}}); }
    std::int32_t ViewerData(ProxyArg a, ProxyArg b) override { return record({6, {a, b}}); }
    std::int32_t RecalcGraph(ProxyArg a, ProxyArg b, ProxyArg c, ProxyArg d, std::int32_t flag) override
    {
        return record({7, {a, b, c, d}, flag});
    }
    std::int32_t ToolIterNumber(std::int32_t n) override { return record({8, {}, n}); }
    std::int32_t ToolNorm1(double v) override { return record({9, {}, 0, v}); }
    std::int32_t ToolNorm2(double v) override { return record({10, {}, 0, v}); }
    std::int32_t ToolStatus(std::int32_t s) override { return record({11, {}, s}); }

private:
    // The return value differs for each operation, so a test can tell from it both that the right
    // operation ran and that the forwarder passed its result back: operation 7 gives 107. The
    // number is read from calls.back() because c has already been moved from.
    std::int32_t record(Call c)
    {
        calls.push_back(std::move(c));
        return 100 + calls.back().operation;
    }
};

TEST(Proxy, ForwardersWithoutADocumentReturnZero)
{
    // The document setting outlives a single test, so the null state is set explicitly here.
    CalcProxySetDocument(nullptr);
    const std::int32_t n = 3;
    const double v = 1.0;
    testing::internal::CaptureStderr();
    const std::int32_t results[] = {
        CalcExitCode(),           CalcSyncMsg("abc", &n),     CalcAsyncMsg(&n),        CalcAsyncMsg2(&n, &n, &v, &v),
        CalcSetViewerDataId(&n, &n), CalcSetViewerData(&n, &n), RecalcGraphData(&n, &n, &n, &n),
        SetToolIterNumber(&n),    SetToolNorma1(&v),          SetToolNorma2(&v),       SetToolStatus(&n),
    };
    const std::string trace = testing::internal::GetCapturedStderr();
    for (const std::int32_t r : results)
        EXPECT_EQ(r, 0);
    EXPECT_NE(trace.find("ulmaxa: CalcExitCode without a host document"), std::string::npos);
    EXPECT_NE(trace.find("ulmaxa: SetToolStatus without a host document"), std::string::npos);
}

TEST(Proxy, EachForwarderCallsItsOperation)
{
    RecordingDocument doc;
    CalcProxySetDocument(&doc);
    const std::int32_t code = 10, step = 3, ids[2] = {5, 151}, number = 17, status = 2;
    const double speed = 0.25, change = 0.5, norm1 = 2.5, norm2 = -1e-3;
    const char buffer[4] = {};
    const std::int32_t length = 4;
    // CalcSyncMsg is left out and has its own test, so 102 is missing and ten calls are recorded.
    // The indices below follow this order: calls[0] is CalcExitCode and calls[5] is
    // RecalcGraphData.
    EXPECT_EQ(CalcExitCode(), 101);
    EXPECT_EQ(CalcAsyncMsg(&code), 103);
    EXPECT_EQ(CalcAsyncMsg2(&code, &step, &speed, &change), 104);
    EXPECT_EQ(CalcSetViewerDataId(&ids[0], &ids[1]), 105);
    EXPECT_EQ(CalcSetViewerData(buffer, &length), 106);
    EXPECT_EQ(RecalcGraphData(&code, &step, &speed, &change), 107);
    EXPECT_EQ(SetToolIterNumber(&number), 108);
    EXPECT_EQ(SetToolNorma1(&norm1), 109);
    EXPECT_EQ(SetToolNorma2(&norm2), 110);
    EXPECT_EQ(SetToolStatus(&status), 111);
    ASSERT_EQ(doc.calls.size(), 10u);
    using Args = std::vector<ProxyArg>;
    EXPECT_EQ(doc.calls[1].args, (Args{&code}));
    EXPECT_EQ(doc.calls[2].args, (Args{&code, &step, &speed, &change}));
    EXPECT_EQ(doc.calls[3].args, (Args{&ids[0], &ids[1]}));
    EXPECT_EQ(doc.calls[4].args, (Args{buffer, &length}));
    EXPECT_EQ(doc.calls[5].args, (Args{&code, &step, &speed, &change}));
    EXPECT_EQ(doc.calls[5].integer, 1);  // the constant after the four
    EXPECT_EQ(doc.calls[6].integer, 17);  // values, not addresses
    EXPECT_EQ(doc.calls[7].real, 2.5);
    EXPECT_EQ(doc.calls[8].real, -1e-3);
    EXPECT_EQ(doc.calls[9].integer, 2);

    // The stubs call nothing.
    CalcPostViewerData(&code, &length, buffer);
    CalcGetViewerIds(&code, &code);
    EXPECT_EQ(CalcIsViewerEnabled(nullptr), 1);
    EXPECT_EQ(CalcIsViewerEnabled(&code), 1);
    EXPECT_EQ(doc.calls.size(), 10u);
    // The proxy was given the address of a local object, so it is cleared before doc goes out of
    // scope.
    CalcProxySetDocument(nullptr);
}

TEST(Proxy, SyncMessageRecordIsCutAndCleared)
{
    RecordingDocument doc;
    CalcProxySetDocument(&doc);
    std::string text(300, '\0');
    // The letters are all nonzero, so a message byte left behind cannot pass for a cleared one in
    // the loop below.
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>('A' + i % 26);
    struct Case {
        std::int32_t count;
        std::uint32_t delivered;
    } const cases[] = {{200, 156}, {0, 0}, {-1, 156}, {20, 20}, {156, 156}};
    for (const auto& c : cases) {
        EXPECT_EQ(CalcSyncMsg(text.data(), &c.count), 102);
        EXPECT_EQ(doc.message.count, c.delivered) << c.count;
        EXPECT_EQ(std::memcmp(doc.message.bytes, text.data(), c.delivered), 0) << c.count;
        // Every byte past the message is zero, bytes 60 to 95 of the record too.
        for (std::uint32_t k = c.delivered; k < ulmaxa::CalcMessage::capacity; ++k)
            ASSERT_EQ(doc.message.bytes[k], 0) << c.count << " at " << k;
    }
    CalcProxySetDocument(nullptr);
}

// Shared between the test and its thread without a lock: the test reads the results only after
// pthread_join.
struct ExitRun {
    bool with_document;
    bool returned = false;
    std::int32_t connected = 0;
};

// Leaves a connected storage with a selected stream and 15 written bytes, neither committed nor
// closed, so that CalcExit has to do all the closing. It needs a thread of its own because
// CalcExit ends the calling thread.
void* calculation_thread(void* arg)
{
    auto* run = static_cast<ExitRun*>(arg);
    zkfInit("task.sst");
    zkfCreateFile("task.sst");
    run->connected = zkfConnect();
    zkfSelectStream("stat_pro.sta");
    zkfWriteStream("never committed", 15);
    CalcExit();
    run->returned = true;  // never reached
    return nullptr;
}

TEST(Proxy, CalcExitClosesStorageClearsTheIndicatorAndEndsTheThread)
{
    testing_support::ScratchDir dir;
    // The round without a document comes last, which also leaves the proxy with no pointer to a
    // destroyed doc.
    for (const bool with_document : {true, false}) {
        RecordingDocument doc;
        doc.calcRunning = 1;
        CalcProxySetDocument(with_document ? &doc : nullptr);
        ExitRun run{with_document};
        pthread_t thread;
        ASSERT_EQ(pthread_create(&thread, nullptr, calculation_thread, &run), 0);
        ASSERT_EQ(pthread_join(thread, nullptr), 0);
        // Shows that the storage really was open, so the empty tree checked below is not just the
        // result of a failed setup.
        EXPECT_EQ(run.connected, 1);
        EXPECT_FALSE(run.returned);
        // In the second round doc is never registered, so its indicator must keep the 1 set above.
        EXPECT_EQ(doc.calcRunning, with_document ? 0 : 1);
        EXPECT_EQ(zkfDeinit(), 0);  // vembly is no longer initialised
        // The storage file still reads as a tree, but an empty one: the uncommitted stream is not
        // kept.
        EXPECT_EQ(testing_support::read_tree("task.sst"), testing_support::TreeContents{});
    }
}

TEST(Proxy, EveryEntryPointIsFound)
{
    void* lib = dlopen(ULMAXA_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    // dlsym looks up the exact exported name, so an entry point exported under a C++ mangled name
    // would fail here even though the calls in the other tests still link.
    for (const char* name : {"CalcProxySetDocument", "CalcExitCode", "CalcSyncMsg", "CalcAsyncMsg", "CalcAsyncMsg2",
                             "CalcSetViewerDataId", "CalcSetViewerData", "RecalcGraphData", "SetToolIterNumber",
                             "SetToolNorma1", "SetToolNorma2", "SetToolStatus", "CalcExit", "CalcPostViewerData",
                             "CalcGetViewerIds", "CalcIsViewerEnabled"})
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    dlclose(lib);
}

}  // namespace
