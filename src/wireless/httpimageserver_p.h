#pragma once

// Private to the HTTP endpoint.

#include "backgroundthreadpool_p.h"
#include "httpimageendpoint_p.h"
#include "httpimageserver.h"
#include "httpkitserver_p.h"
#include "responseprocessor.h"

#include <httplib.h>

#include <memory>
#include <thread>

class HttpImageServer::Private
{
public:
    /// The route "/print/image": reads the form, builds the request, calls the handler and waits for its
    /// task.
    static void handlePrintImage(const std::weak_ptr<HttpImageEndpoint> &weakEndpoint,
        const ResponseProcessor &processor, const httplib::Request &request, httplib::Response &response,
        const httplib::ContentReader &contentReader);

    std::shared_ptr<HttpImageEndpoint> endpoint = std::make_shared<HttpImageEndpoint>();
    std::unique_ptr<HttpKitServer> server = std::make_unique<HttpKitServer>();
    std::thread listener;
};
