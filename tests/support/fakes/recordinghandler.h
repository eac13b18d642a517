#pragma once

#include "printrequest.h"
#include "printserver.h"

#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace testfakes {

/// A print-request handler for a transport under test: keeps a copy of every request it receives and
/// answers with what its answer returns (a completed task unless told otherwise). Any thread.
class RecordingHandler
{
public:
    using Answer = std::function<std::optional<VoidTask>(const PrintRequest &)>;

    explicit RecordingHandler(Answer answer = completed())
        : m_answer(std::move(answer))
    { }

    /// Answers later requests with `answer`.
    void setAnswer(Answer answer)
    {
        std::lock_guard guard(m_mutex);
        m_answer = std::move(answer);
    }

    /// The handler to install; it refers to this object, which must outlive the transport's use of it.
    PrintRequestHandler handler()
    {
        return [this](PrintRequest request) {
            Answer answer;
            {
                std::lock_guard guard(m_mutex);
                // A deep copy of the image: the decoder counts every decoded photo still held, and a record
                // that kept them would hold up the decoding of later requests.
                m_requests.push_back(PrintRequest(request.image().copy(), request.type(),
                    request.numberOfCopies(), request.userID(), request.appVersion(), request.deviceID()));
                answer = m_answer;
            }
            return answer(request);
        };
    }

    std::vector<PrintRequest> requests() const
    {
        std::lock_guard guard(m_mutex);
        return m_requests;
    }
    void clear()
    {
        std::lock_guard guard(m_mutex);
        m_requests.clear();
    }

    static Answer completed()
    {
        return [](const PrintRequest &) { return std::optional<VoidTask>(VoidTask::completed(Nothing {})); };
    }

private:
    mutable std::mutex m_mutex;
    Answer m_answer;
    std::vector<PrintRequest> m_requests;
};

} // namespace testfakes
