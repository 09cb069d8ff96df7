// HTTP client for the update check on libcurl: one GET of one address into a string, with a
// time limit for the whole request, so that a server that never answers cannot hold the
// program.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "idftp.h" // EIdException

// The server answered with a status other than 2xx (an error, or a redirect, which is not
// followed).
class EIdHTTPProtocolException : public EIdException {
public:
    EIdHTTPProtocolException(long code, const std::string& text)
        : EIdException(text), ErrorCode(code) {}
    long ErrorCode;
};

class TIdHTTP {
public:
    TIdHTTP();
    TIdHTTP(const TIdHTTP&) = delete;
    TIdHTTP& operator=(const TIdHTTP&) = delete;

    // Limits in milliseconds: reaching the server, and the whole request.
    int ConnectTimeout = 5000;
    int ReadTimeout = 10000;
    // A body longer than this is refused as a whole.
    size_t MaxBody = 64 * 1024;
    // Called now and then while the request runs (the program keeps drawing its windows);
    // returning false stops the request.
    std::function<bool()> OnWork;

    // The body of address (http or https only; redirects are not followed). Throws
    // EIdHTTPProtocolException for a status other than 2xx and EIdException for every other failure
    // (no connection, time limit, body too long, stopped).
    std::string Get(const std::string& address);
};
