// SPDX-License-Identifier: MIT
#include "capture/JunitReport.h"

#include "capture/JsonText.h"
#include "platform/CommandLine.h"
#include "text/PrintableText.h"

#include <QXmlStreamWriter>

#include <algorithm>

namespace pexa::capture {

namespace {
// Writes a run's outcome as JUnit XML held in memory. The device's fate is first turned into a
// failure text, where empty means it passed, and that one string decides both whether the device
// counts as a failure and what its test case says. The suite's totals are worked out before any
// case is written, since they are attributes of the enclosing element. The device's case comes
// first, then the checks in the order given.
QString deviceFailure(DeviceOutcome outcome)
{
    switch (outcome) {
    case DeviceOutcome::Held:
        break;
    case DeviceOutcome::Lost:
        return QStringLiteral("the device was lost and did not come back");
    case DeviceOutcome::NotOpened:
        return QStringLiteral("the device could not be opened");
    }
    return {};
}

void testCase(QXmlStreamWriter& xml, const QString& name, const QString& failure,
              const QString& type = {})
{
    xml.writeStartElement(QStringLiteral("testcase"));
    xml.writeAttribute(QStringLiteral("classname"), QStringLiteral("pexa-capture"));
    xml.writeAttribute(QStringLiteral("name"), name);
    if (!failure.isEmpty()) {
        xml.writeStartElement(QStringLiteral("failure"));
        xml.writeAttribute(QStringLiteral("message"), failure);
        if (!type.isEmpty())
            xml.writeAttribute(QStringLiteral("type"), type);
        xml.writeCharacters(failure);
        xml.writeEndElement();
    }
    xml.writeEndElement();
}
} // namespace

QByteArray junitReport(const QString& device, DeviceOutcome outcome,
                       std::span<const CheckResult> checks, double seconds,
                       std::optional<OpenCause> cause)
{
    const auto failedChecks =
        std::count_if(checks.begin(), checks.end(), [](const CheckResult& c) { return !c.held; });
    const QString failedDevice = deviceFailure(outcome);
    const auto failures = failedChecks + (failedDevice.isEmpty() ? 0 : 1);

    QByteArray report;
    QXmlStreamWriter xml(&report);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("testsuites"));
    xml.writeStartElement(QStringLiteral("testsuite"));
    // Named as standard error names the device: a CI system shows the name,
    // and a control character or a byte that is not UTF-8 would make the
    // report no XML at all.
    xml.writeAttribute(QStringLiteral("name"),
                       QString::fromStdString(text::printable(argumentBytes(device))));
    xml.writeAttribute(QStringLiteral("tests"), QString::number(checks.size() + 1));
    xml.writeAttribute(QStringLiteral("failures"), QString::number(failures));
    xml.writeAttribute(QStringLiteral("errors"), QStringLiteral("0"));
    xml.writeAttribute(QStringLiteral("time"), QString::fromStdString(jsonNumber(seconds)));
    testCase(xml, QStringLiteral("device"), failedDevice,
             cause && !failedDevice.isEmpty() ? QString::fromLatin1(openCauseKey(*cause))
                                              : QString());
    for (const CheckResult& check : checks)
        testCase(xml, QString::fromStdString(check.name),
                 check.held ? QString() : QString::fromStdString(check.description()));
    xml.writeEndDocument();
    return report;
}

} // namespace pexa::capture
