// SPDX-License-Identifier: MIT
#include "capture/OutputPlan.h"

#include "capture/FrameFolder.h"
#include "posix/FileIdentity.h"

#include <QFileInfo>

#include <unistd.h>

#include <vector>

namespace pexa::capture {

namespace {
using posix::FileIdentity;
using Plan = posix::Result<void, QString>;

struct Output
{
    QString shown; // "-o 'run.jsonl'", or "standard output"
    std::optional<QString> path;
    FileIdentity identity;
};

FileIdentity identityOf(const QString& path)
{
    return FileIdentity(path.toLocal8Bit().toStdString());
}

Output fileOutput(const char* option, const QString& path)
{
    return {QStringLiteral("%1 '%2'").arg(QLatin1String(option), path), path, identityOf(path)};
}

Output standardOutput()
{
    return {QStringLiteral("standard output"), std::nullopt,
            FileIdentity::ofDescriptor(STDOUT_FILENO)};
}

std::vector<Output> outputsOf(const CaptureOptions& options)
{
    std::vector<Output> outputs;
    outputs.push_back(options.output ? fileOutput("-o", *options.output) : standardOutput());
    if (options.csv)
        outputs.push_back(*options.csv == kStandardOutput ? standardOutput()
                                                          : fileOutput("--csv", *options.csv));
    if (options.junit)
        outputs.push_back(fileOutput("--junit", *options.junit));
    if (options.record)
        outputs.push_back(fileOutput("--record", *options.record));
    return outputs;
}

// Where an output would meet the --frames folder: the folder itself, or a
// file in it named as a frame.
posix::Result<void, QString> frameClash(const Output& output, const QString& folder)
{
    if (!output.path)
        return Plan::success();
    const FileIdentity frames = identityOf(folder);
    if (output.identity.sameFileAs(frames))
        return Plan::failure(QStringLiteral("%1 is the --frames folder").arg(output.shown));
    const QFileInfo file(*output.path);
    if (FrameFolder::isFrameName(file.fileName()) &&
        identityOf(file.absolutePath()).sameFileAs(frames))
        return Plan::failure(
            QStringLiteral("%1 is a frame --frames '%2' would write").arg(output.shown, folder));
    return Plan::success();
}
} // namespace

posix::Result<void, QString> outputPlanRefusal(const CaptureOptions& options)
{
    const std::vector<Output> outputs = outputsOf(options);
    const FileIdentity device = identityOf(options.device);
    for (auto one = outputs.begin(); one != outputs.end(); ++one) {
        if (one->identity.sameFileAs(device))
            return Plan::failure(QStringLiteral("%1 is the device").arg(one->shown));
        for (auto other = one + 1; other != outputs.end(); ++other) {
            const bool shared =
                one->identity.isCharacterDevice() && other->identity.isCharacterDevice();
            if (one->identity.sameFileAs(other->identity) && !shared)
                return Plan::failure(
                    QStringLiteral("%1 and %2 are the same file").arg(one->shown, other->shown));
        }
        if (options.frames) {
            if (auto clash = frameClash(*one, *options.frames); !clash.succeeded())
                return clash;
        }
    }
    if (options.frames) {
        if (const auto frame = FrameFolder::frameIn(*options.frames))
            return Plan::failure(QStringLiteral("--frames '%1' already holds %2; pexa-capture "
                                                "deletes no files: move them or name another "
                                                "folder")
                                     .arg(*options.frames, *frame));
    }
    return Plan::success();
}

} // namespace pexa::capture
