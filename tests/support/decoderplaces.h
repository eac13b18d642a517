#pragma once

// Whether the decoder still counts a photo as held: every place it has is asked for on a thread of its own.

#include "imagedecoder.h"

#include <QByteArray>
#include <QImage>

#include <atomic>
#include <thread>
#include <vector>

namespace testsupport {

/// Decodes `base64Image` into every place the decoder has for photos in memory, on a thread of its own, and
/// keeps the photos: taken() stays false while anything else still holds a place.
class EveryDecoderPlace
{
public:
    explicit EveryDecoderPlace(QByteArray base64Image)
        : m_thread([this, image = std::move(base64Image)] {
            for (int i = 0; i < ImageDecoder::maxPhotosInMemory(); ++i) {
                m_held.push_back(ImageDecoder().decodeImage(image).value_or(QImage()));
            }
            m_taken = true;
        })
    { }
    EveryDecoderPlace(const EveryDecoderPlace &) = delete;
    EveryDecoderPlace &operator=(const EveryDecoderPlace &) = delete;
    ~EveryDecoderPlace() { join(); }

    bool taken() const { return m_taken; }
    /// Waits until every place is taken (whatever else held one must have let go) and gives them back.
    void join()
    {
        if (m_thread.joinable()) {
            m_thread.join();
        }
        m_held.clear();
    }

private:
    std::atomic<bool> m_taken = false;
    std::vector<QImage> m_held;
    // Last: it starts once the rest exists.
    std::thread m_thread;
};

} // namespace testsupport
