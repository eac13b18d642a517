#pragma once

#include <QJsonObject>
#include <QString>

/// A message that can leave the server as a JSON payload: its JSON object and a short text form for
/// diagnostics.
class USBJSONEncodable
{
public:
    virtual ~USBJSONEncodable() = default;
    virtual QJsonObject jsonObject() const = 0;
    virtual QString description() const = 0;
};
