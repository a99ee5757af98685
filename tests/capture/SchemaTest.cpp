// SPDX-License-Identifier: MIT
// The shipped schema against the poll table: a poll line holds each
// register the table reads, and the schema must list exactly those.

#include "protocol/PollTable.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Keys = std::vector<std::string>;

Keys sorted(Keys keys)
{
    std::ranges::sort(keys);
    return keys;
}

TEST(SchemaTest, APollLineListsEachRegisterOfThePollTable)
{
    QFile file(QStringLiteral(PEXA_CAPTURE_SCHEMA));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << PEXA_CAPTURE_SCHEMA;
    const QJsonObject poll =
        QJsonDocument::fromJson(file.readAll())
            .object()[QStringLiteral("$defs")][QStringLiteral("poll")][QStringLiteral("properties")]
            .toObject();
    Keys registers;
    for (const std::uint8_t reg : pexa::protocol::kPollRegisters)
        registers.push_back(std::to_string(reg));
    Keys endings{"frame"};
    endings.insert(endings.end(), registers.begin(), registers.end());

    struct Listing
    {
        const char* object;
        Keys keys; // in wire order
    };
    for (const auto& [object, keys] :
         {Listing{"registers", registers}, Listing{"endings", endings}}) {
        const QJsonObject listing = poll[QLatin1StringView(object)].toObject();
        Keys properties;
        for (const QString& key : listing[QStringLiteral("properties")].toObject().keys())
            properties.push_back(key.toStdString());
        Keys required;
        for (const auto& key : listing[QStringLiteral("required")].toArray())
            required.push_back(key.toString().toStdString());
        EXPECT_EQ(sorted(properties), sorted(keys)) << object;
        EXPECT_EQ(required, keys) << object;
        EXPECT_EQ(listing[QStringLiteral("additionalProperties")], QJsonValue(false)) << object;
    }
}

} // namespace
