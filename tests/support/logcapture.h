#pragma once

#include <QString>
#include <QtGlobal>

#include <mutex>
#include <vector>

namespace testsupport {

/// Takes every Qt log message of the process, from any thread, while it exists (instead of printing it), and
/// puts the previous message handler back when destroyed. One at a time.
class LogCapture
{
public:
    struct Message
    {
        QtMsgType type;
        QString category;
        QString text;
    };

    LogCapture()
    {
        std::lock_guard guard(mutex());
        current() = this;
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        std::lock_guard guard(mutex());
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    /// The texts logged so far under `category` with exactly the level `type`, in order.
    std::vector<QString> texts(const char *category, QtMsgType type) const
    {
        std::lock_guard guard(mutex());
        std::vector<QString> texts;
        for (const Message &message : m_messages) {
            if (message.type == type && message.category == QLatin1String(category)) {
                texts.push_back(message.text);
            }
        }
        return texts;
    }

    std::vector<Message> messages() const
    {
        std::lock_guard guard(mutex());
        return m_messages;
    }

private:
    static std::mutex &mutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    static LogCapture *&current()
    {
        static LogCapture *capture = nullptr;
        return capture;
    }
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        std::lock_guard guard(mutex());
        if (LogCapture *capture = current()) {
            capture->m_messages.push_back(
                { type, QString::fromLatin1(context.category ? context.category : "default"), text });
        }
    }

    QtMessageHandler m_previous = nullptr;
    std::vector<Message> m_messages;
};

} // namespace testsupport
