/*
 * Hands out tags by counting up through one half of the 32-bit range and wrapping within it.
 */
#include "usbprintserver.h"

using Tag = USBPrintServer::Tag;

Tag::Tag(TagType type)
    : Tag(type, type == TagType::server ? kServerRangeFirst : kClientRangeFirst)
{ }

Tag::Tag(TagType type, quint32 first)
    : m_synchronizeLock(std::make_unique<PThreadLock>())
    , m_type(type)
    , m_rangeFirst(type == TagType::server ? kServerRangeFirst : kClientRangeFirst)
    , m_rangeLast(type == TagType::server ? kServerRangeLast : kClientRangeLast)
    , m_iterator(first)
{
    Q_ASSERT(first >= m_rangeFirst && first <= m_rangeLast);
}

quint32 Tag::next()
{
    return synchronized([this] {
        const quint32 value = m_iterator.value_or(m_rangeFirst);
        // After 0xFFFFFFFF, adding one would give 0, a client tag; emptying the iterator makes the
        // next call restart at 0x80000000.
        m_iterator = value == m_rangeLast ? std::nullopt : std::optional<quint32>(value + 1);
        return value;
    });
}
