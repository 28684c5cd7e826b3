#include <filesystem>
#include <system_error>
#include <thread>

#include "printer/cups_connection.h"

namespace brisko {

namespace {

// How often a wait for the scheduler looks at the deadline.
constexpr double kWaitSlice = 0.1;  // seconds
// How long to wait before connecting again to a scheduler that turned the connection away.
constexpr std::chrono::milliseconds kConnectPause{20};

bool succeeded(ipp_status_t status) {
    return status <= IPP_STATUS_OK_CONFLICTING;
}

}  // namespace

CupsConnection::CupsConnection(Clock::time_point deadline) : deadline_(deadline) {
    const std::string server = cupsServer();
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
        if (left.count() <= 0) return;
        http_ = httpConnect2(server.c_str(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                             static_cast<int>(left.count()), nullptr);
        if (http_ != nullptr) break;
        // A busy scheduler turns new connections away at once (more clients than it serves, a
        // full queue of new connections), and libcups does not keep the reason: try again. Only
        // a local socket that is not there at all means there is no scheduler to wait for.
        std::error_code error;
        if (server.starts_with('/') && !std::filesystem::exists(server, error)) return;
        std::this_thread::sleep_for(kConnectPause);
    }
    httpSetTimeout(http_, kWaitSlice, &CupsConnection::keep_waiting, this);
}

CupsConnection::~CupsConnection() {
    if (http_ != nullptr) httpClose(http_);
}

int CupsConnection::keep_waiting(http_t*, void* self) {
    return static_cast<const CupsConnection*>(self)->expired() ? 0 : 1;
}

CupsConnection::Reply CupsConnection::request(ipp_t* request, const char* resource) {
    if (http_ == nullptr) {
        ippDelete(request);
        return {};
    }
    Reply reply;
    reply.ipp.reset(cupsDoRequest(http_, request, resource));
    reply.answer = reply.ipp ? (succeeded(ippGetStatusCode(reply.ipp.get())) ? CupsAnswer::done
                                : ippGetStatusCode(reply.ipp.get()) == IPP_STATUS_ERROR_NOT_FOUND
                                    ? CupsAnswer::not_found
                                    : CupsAnswer::refused)
                             : last_answer();
    return reply;
}

CupsAnswer CupsConnection::last_answer() const {
    // A call that ran into the deadline may leave libcups's record saying something else (that
    // the default printer it could not ask about does not exist, say).
    if (http_ == nullptr || expired()) return CupsAnswer::no_answer;
    const ipp_status_t status = cupsLastError();
    if (succeeded(status)) return CupsAnswer::done;
    if (status == IPP_STATUS_ERROR_NOT_FOUND) return CupsAnswer::not_found;
    // libcups reports a connection that broke or timed out as an internal error or an
    // unavailable service; the scheduler itself says it is busy.
    if (status == IPP_STATUS_ERROR_INTERNAL || status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE ||
        status == IPP_STATUS_ERROR_BUSY) {
        return CupsAnswer::no_answer;
    }
    return CupsAnswer::refused;
}

std::optional<std::string> printer_uri(std::string_view name) {
    // To CUPS an empty name would be the default destination, and a NUL would cut the name short.
    if (name.empty() || name.find('\0') != std::string_view::npos) return std::nullopt;
    const std::string queue(name);
    char uri[HTTP_MAX_URI];
    if (httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost",
                         ippPort(), "/printers/%s", queue.c_str()) < HTTP_URI_STATUS_OK) {
        return std::nullopt;
    }
    return std::string(uri);
}

ipp_t* job_request(ipp_op_t operation, const std::string& uri, int id) {
    ipp_t* request = ippNewRequest(operation);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", id);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    return request;
}

ipp_t* printer_attributes_request(const std::string& uri,
                                  const std::vector<const char*>& attributes) {
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(attributes.size()), nullptr, attributes.data());
    return request;
}

}  // namespace brisko
