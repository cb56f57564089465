// Entry points of libulmaxa: forwarding of a calculation's reports and result
// data to the host program's document.
//
// The host hands its document over with CalcProxySetDocument; each forwarder
// then calls one operation of the document on the caller's thread (the
// calculation's worker thread) and returns its result.  Arguments that pass
// on unchanged are pointer-wide (kalvix passes the addresses of its values);
// the tool values are read from their addresses and passed by value.  Without
// a document a forwarder traces the call and returns 0.  CalcExit closes the
// storage library, clears the document's running indicator and ends the
// calling thread.
#pragma once

#include "platform/export.hpp"

#include <cstdint>

namespace ulmaxa {

// An argument that the proxy passes on unchanged.
using ProxyArg = const void*;

// The record handed to the document's synchronous message: a byte count of at
// most 156 and the message bytes; whatever the message does not cover is zero.
struct CalcMessage {
    static constexpr std::uint32_t capacity = 156;
    std::uint32_t count = 0;
    unsigned char bytes[capacity] = {};
};
static_assert(sizeof(CalcMessage) == 160);

}  // namespace ulmaxa

// The host's document: eleven operations, in this order, and the indicator
// that a calculation is running.  The host derives its document from it.
class CZelmiDoc {
public:
    virtual std::int32_t ExitCode() = 0;
    virtual std::int32_t SyncMessage(const ulmaxa::CalcMessage* message) = 0;
    virtual std::int32_t AsyncMessage(ulmaxa::ProxyArg code) = 0;
    virtual std::int32_t AsyncMessage4(ulmaxa::ProxyArg code, ulmaxa::ProxyArg count, ulmaxa::ProxyArg value1,
                                       ulmaxa::ProxyArg value2) = 0;
    virtual std::int32_t ViewerDataId(ulmaxa::ProxyArg id1, ulmaxa::ProxyArg id2) = 0;
    virtual std::int32_t ViewerData(ulmaxa::ProxyArg buffer, ulmaxa::ProxyArg length) = 0;
    virtual std::int32_t RecalcGraph(ulmaxa::ProxyArg a, ulmaxa::ProxyArg b, ulmaxa::ProxyArg c, ulmaxa::ProxyArg d,
                                     std::int32_t flag) = 0;
    virtual std::int32_t ToolIterNumber(std::int32_t number) = 0;
    virtual std::int32_t ToolNorm1(double norm) = 0;
    virtual std::int32_t ToolNorm2(double norm) = 0;
    virtual std::int32_t ToolStatus(std::int32_t status) = 0;

    // 1 while a calculation runs; CalcExit sets it to 0.
    std::int32_t calcRunning = 0;

protected:
    ~CZelmiDoc() = default;
};

PLATFORM_EXPORT void CalcProxySetDocument(CZelmiDoc* document);

PLATFORM_EXPORT std::int32_t CalcExitCode();
// The count is read as unsigned and cut to 156 bytes.
PLATFORM_EXPORT std::int32_t CalcSyncMsg(const void* message, const std::int32_t* count);
PLATFORM_EXPORT std::int32_t CalcAsyncMsg(ulmaxa::ProxyArg code);
PLATFORM_EXPORT std::int32_t CalcAsyncMsg2(ulmaxa::ProxyArg code, ulmaxa::ProxyArg count, ulmaxa::ProxyArg value1,
                                           ulmaxa::ProxyArg value2);
PLATFORM_EXPORT std::int32_t CalcSetViewerDataId(ulmaxa::ProxyArg id1, ulmaxa::ProxyArg id2);
PLATFORM_EXPORT std::int32_t CalcSetViewerData(ulmaxa::ProxyArg buffer, ulmaxa::ProxyArg length);
// Passes the four arguments and the constant 1.
PLATFORM_EXPORT std::int32_t RecalcGraphData(ulmaxa::ProxyArg a, ulmaxa::ProxyArg b, ulmaxa::ProxyArg c,
                                             ulmaxa::ProxyArg d);
PLATFORM_EXPORT std::int32_t SetToolIterNumber(const std::int32_t* number);
PLATFORM_EXPORT std::int32_t SetToolNorma1(const double* norm);
PLATFORM_EXPORT std::int32_t SetToolNorma2(const double* norm);
PLATFORM_EXPORT std::int32_t SetToolStatus(const std::int32_t* status);

// Ends the calling thread (pthread_exit): the thread's stack unwinds, so a
// caller's catch-all must rethrow abi::__forced_unwind.  Does not return.
PLATFORM_EXPORT __attribute__((noreturn)) void CalcExit();

// Stubs.
PLATFORM_EXPORT void CalcPostViewerData(ulmaxa::ProxyArg kind, ulmaxa::ProxyArg length, ulmaxa::ProxyArg buffer);
PLATFORM_EXPORT void CalcGetViewerIds(ulmaxa::ProxyArg a, ulmaxa::ProxyArg b);
PLATFORM_EXPORT std::int32_t CalcIsViewerEnabled(ulmaxa::ProxyArg a);
