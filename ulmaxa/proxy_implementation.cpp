// The forwarders of libulmaxa: one host document per process.
#include "ulmaxa/exports.hpp"

#include "platform/trace.hpp"
#include "vembly/exports.hpp"

#include <algorithm>
#include <cstring>
#include <pthread.h>
#include <string>

namespace {

// The module state: the host's document, none until the host sets it.
struct ProxyState {
    // Borrowed from the host: nothing here deletes it, so it must outlive the calls made through
    // it.
    CZelmiDoc* document = nullptr;
};

ProxyState& proxy()
{
    // Built on first use, so a call made during another library's static initialisation still
    // finds a constructed state.
    static ProxyState state;
    return state;
}

// The document, or null with a trace naming the call made without one.
CZelmiDoc* document_for(const char* function)
{
    // Read once into a local, so the pointer that was tested is the one the forwarder calls.
    CZelmiDoc* doc = proxy().document;
    if (!doc)
        platform::trace(std::string("ulmaxa: ") + function + " without a host document");
    return doc;
}

}  // namespace

PLATFORM_EXPORT void CalcProxySetDocument(CZelmiDoc* document)
{
    if (!document)
        platform::trace("ulmaxa: CalcProxySetDocument with a null document");
    // Null is stored as well, which returns the forwarders to their state without a document.
    proxy().document = document;
}

PLATFORM_EXPORT std::int32_t CalcExitCode()
{
    CZelmiDoc* doc = document_for("CalcExitCode");
    return doc ? doc->ExitCode() : 0;
}

PLATFORM_EXPORT std::int32_t CalcSyncMsg(const void* message, const std::int32_t* count)
{
    CZelmiDoc* doc = document_for("CalcSyncMsg");
    if (!doc)
        return 0;
    ulmaxa::CalcMessage record;
    // A negative count turns into a huge unsigned one, so -1 becomes 4294967295 and is then cut to
    // 156; the message must have that many readable bytes.
    const std::uint32_t wanted = count ? static_cast<std::uint32_t>(*count) : 0;
    // A null message or count still reaches the document, as a record of count 0 with zeroed
    // bytes.
    record.count = message ? std::min(wanted, ulmaxa::CalcMessage::capacity) : 0;
    if (record.count > 0)
        std::memcpy(record.bytes, message, record.count);
    // The record lives on this stack frame, so the document must copy whatever it needs after
    // returning.
    return doc->SyncMessage(&record);
}

PLATFORM_EXPORT std::int32_t CalcAsyncMsg(ulmaxa::ProxyArg code)
{
    CZelmiDoc* doc = document_for("CalcAsyncMsg");
    return doc ? doc->AsyncMessage(code) : 0;
}

PLATFORM_EXPORT std::int32_t CalcAsyncMsg2(ulmaxa::ProxyArg code, ulmaxa::ProxyArg count, ulmaxa::ProxyArg value1,
                                           ulmaxa::ProxyArg value2)
{
    CZelmiDoc* doc = document_for("CalcAsyncMsg2");
    return doc ? doc->AsyncMessage4(code, count, value1, value2) : 0;
}

PLATFORM_EXPORT std::int32_t CalcSetViewerDataId(ulmaxa::ProxyArg id1, ulmaxa::ProxyArg id2)
{
    CZelmiDoc* doc = document_for("CalcSetViewerDataId");
    return doc ? doc->ViewerDataId(id1, id2) : 0;
}

PLATFORM_EXPORT std::int32_t CalcSetViewerData(ulmaxa::ProxyArg buffer, ulmaxa::ProxyArg length)
{
    CZelmiDoc* doc = document_for("CalcSetViewerData");
    return doc ? doc->ViewerData(buffer, length) : 0;
}

PLATFORM_EXPORT std::int32_t RecalcGraphData(ulmaxa::ProxyArg a, ulmaxa::ProxyArg b, ulmaxa::ProxyArg c,
                                             ulmaxa::ProxyArg d)
{
    CZelmiDoc* doc = document_for("RecalcGraphData");
    return doc ? doc->RecalcGraph(a, b, c, d, 1) : 0;
}

PLATFORM_EXPORT std::int32_t SetToolIterNumber(const std::int32_t* number)
{
    CZelmiDoc* doc = document_for("SetToolIterNumber");
    // A null address also returns 0, but without a trace, since document_for reports only a
    // missing document. The other tool setters do the same.
    return doc && number ? doc->ToolIterNumber(*number) : 0;
}

PLATFORM_EXPORT std::int32_t SetToolNorma1(const double* norm)
{
    CZelmiDoc* doc = document_for("SetToolNorma1");
    return doc && norm ? doc->ToolNorm1(*norm) : 0;
}

PLATFORM_EXPORT std::int32_t SetToolNorma2(const double* norm)
{
    CZelmiDoc* doc = document_for("SetToolNorma2");
    return doc && norm ? doc->ToolNorm2(*norm) : 0;
}

PLATFORM_EXPORT std::int32_t SetToolStatus(const std::int32_t* status)
{
    CZelmiDoc* doc = document_for("SetToolStatus");
    return doc && status ? doc->ToolStatus(*status) : 0;
}

PLATFORM_EXPORT void CalcExit()
{
    // The storage closes before the running indicator drops, so the indicator is not cleared while
    // closing is still under way.
    zkfDeinit();
    // Asks the state directly instead of document_for, so exiting without a document leaves no
    // trace and still ends the thread.
    if (CZelmiDoc* doc = proxy().document)
        doc->calcRunning = 0;
    // Ends only this thread, not the process; code after a call to CalcExit does not run.
    pthread_exit(nullptr);
}

PLATFORM_EXPORT void CalcPostViewerData(ulmaxa::ProxyArg, ulmaxa::ProxyArg, ulmaxa::ProxyArg) {}

PLATFORM_EXPORT void CalcGetViewerIds(ulmaxa::ProxyArg, ulmaxa::ProxyArg) {}

PLATFORM_EXPORT std::int32_t CalcIsViewerEnabled(ulmaxa::ProxyArg)
{
    // Answers yes whatever the argument is, and even when no document is set.
    return 1;
}
