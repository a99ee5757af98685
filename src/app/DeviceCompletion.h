// SPDX-License-Identifier: MIT
#pragma once

#include <QCompleter>
#include <QHash>
#include <QStringListModel>

#include <string>

class QLineEdit;

namespace pexa {

class DevicePathField;
class SerialPortList;

// Completes a device field from the serial devices present: first their
// /dev/serial/by-id/ links (stable across plug-ins), then their nodes. Kept
// current by the device list's added and removed notices. The field stays a
// plain text field; a device chosen from the list is set in the path field
// as its path's bytes. Main thread only.
class DeviceCompletion
{
public:
    DeviceCompletion(QLineEdit& field, DevicePathField& path, const SerialPortList& list);
    DeviceCompletion(const DeviceCompletion&) = delete;
    DeviceCompletion& operator=(const DeviceCompletion&) = delete;

    QStringList candidates() const { return m_model.stringList(); }

private:
    void refresh();

    const SerialPortList& m_list;
    QStringListModel m_model;
    QCompleter m_completer;
    // Each candidate as shown, and the path it shows.
    QHash<QString, std::string> m_paths;
};

} // namespace pexa
