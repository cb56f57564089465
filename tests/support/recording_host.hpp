// A host document that records what the calculation hands it through ulmaxa:
// the viewer ids and bytes, the messages (codes and texts), the graph and
// tool values.  Install
// it with CalcProxySetDocument(&host) and remove it with
// CalcProxySetDocument(nullptr).
#pragma once

#include "ulmaxa/exports.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

class RecordingHost : public CZelmiDoc {
public:
    std::vector<std::pair<std::int32_t, std::int32_t>> viewer_ids;
    std::vector<std::string> viewer_data;  // the bytes of each ViewerData call
    std::vector<std::int32_t> async_codes;
    std::vector<std::string> sync_messages;  // the text of each synchronous message
    std::int32_t exit_code = 0;

    std::int32_t ExitCode() override { return exit_code; }
    std::int32_t SyncMessage(const ulmaxa::CalcMessage* message) override
    {
        sync_messages.emplace_back(reinterpret_cast<const char*>(message->bytes), message->count);
        return 1;
    }
    std::int32_t AsyncMessage(ulmaxa::ProxyArg code) override
    {
        async_codes.push_back(*static_cast<const std::int32_t*>(code));
        return 1;
    }
    std::int32_t AsyncMessage4(ulmaxa::ProxyArg code, ulmaxa::ProxyArg, ulmaxa::ProxyArg, ulmaxa::ProxyArg) override
    {
        async_codes.push_back(*static_cast<const std::int32_t*>(code));
        return 1;
    }
    std::int32_t ViewerDataId(ulmaxa::ProxyArg id1, ulmaxa::ProxyArg id2) override
    {
        viewer_ids.emplace_back(*static_cast<const std::int32_t*>(id1), *static_cast<const std::int32_t*>(id2));
        return 1;
    }
    std::int32_t ViewerData(ulmaxa::ProxyArg buffer, ulmaxa::ProxyArg length) override
    {
        const std::int32_t n = *static_cast<const std::int32_t*>(length);
        viewer_data.emplace_back(static_cast<const char*>(buffer), static_cast<std::size_t>(n > 0 ? n : 0));
        return 1;
    }
    std::int32_t RecalcGraph(ulmaxa::ProxyArg, ulmaxa::ProxyArg, ulmaxa::ProxyArg, ulmaxa::ProxyArg, std::int32_t) override
    {
        return 1;
    }
    std::int32_t ToolIterNumber(std::int32_t) override { return 1; }
    std::int32_t ToolNorm1(double) override { return 1; }
    std::int32_t ToolNorm2(double) override { return 1; }
    std::int32_t ToolStatus(std::int32_t) override { return 1; }
};

}  // namespace testing_support
