/*
 * Fetches one address into a string with a fresh libcurl handle per call, so no connection or
 * setting carries over to the next. During curl_easy_perform, collect gathers the body and
 * progress asks OnWork whether to go on; both report through the Request on Get's stack. Get then
 * turns those flags, the transfer result and the status into an exception or the body.
 */
#include "idhttp.h"

#include <curl/curl.h>

#include <memory>

namespace {

struct Request {
    std::string body;
    size_t maxBody = 0;
    bool tooLong = false;
    const std::function<bool()>* onWork = nullptr;
    bool stopped = false;
};

size_t collect(char* data, size_t size, size_t n, void* self) {
    auto* r = static_cast<Request*>(self);
    const size_t len = size * n;
    // Tested before appending, so body never outgrows maxBody: with 65536 allowed and 65000 held,
    // 536 more fit but 600 are refused. The short count returned then makes libcurl fail the
    // transfer.
    if (r->body.size() + len > r->maxBody) {
        r->tooLong = true;
        return 0;
    }
    r->body.append(data, len);
    return len;
}

int progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* r = static_cast<Request*>(self);
    if (r->onWork && *r->onWork && !(*r->onWork)()) {
        r->stopped = true;
        return 1;
    }
    return 0;
}

} // namespace

TIdHTTP::TIdHTTP() {
    static const CURLcode global = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)global;
}

std::string TIdHTTP::Get(const std::string& address) {
    std::unique_ptr<CURL, void (*)(CURL*)> c(curl_easy_init(), curl_easy_cleanup);
    if (!c)
        throw EIdException("Cannot create the HTTP client.");
    Request r;
    r.maxBody = MaxBody;
    r.onWork = &OnWork;
    char errbuf[CURL_ERROR_SIZE] = {0};
    CURL* h = c.get();
    curl_easy_setopt(h, CURLOPT_URL, address.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // curl_easy_setopt is variadic, so the int limits must be widened to long here.
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(ConnectTimeout));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(ReadTimeout));
    curl_easy_setopt(h, CURLOPT_USERAGENT, "Zantrovelle");
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &r);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &r);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
    const CURLcode rc = curl_easy_perform(h);
    // The flags come before rc, because a stop from either callback also fails rc and would
    // surface as libcurl's generic error.
    if (r.stopped)
        throw EIdException("The request was stopped.");
    if (r.tooLong)
        throw EIdException("The answer of " + address + " is too long.");
    if (rc != CURLE_OK)
        throw EIdException(errbuf[0] ? errbuf : curl_easy_strerror(rc));
    long code = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
    // Redirects are not followed, so only a 2xx answer carries the body asked for.
    if (code < 200 || code >= 300)
        throw EIdHTTPProtocolException(code, "HTTP/1.1 " + std::to_string(code));
    return r.body;
}
