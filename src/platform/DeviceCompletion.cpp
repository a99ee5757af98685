// SPDX-License-Identifier: MIT
#include "platform/DeviceCompletion.h"

#include "platform/NotificationCenter.h"
#include "serial/SerialPort.h"
#include "serial/SerialPortList.h"
#include "serial/TtyDetails.h"

#include <QLineEdit>

namespace pexa {

// Keeps the completion popup of a line edit in step with the port list. The constructor fills the
// model once, and each notice of added or removed ports then rebuilds it whole through refresh().
DeviceCompletion::DeviceCompletion(QLineEdit& field, const SerialPortList& list,
                                   NotificationCenter& center)
    : m_list(list), m_center(center), m_completer(&m_model)
{
    m_completer.setObjectName(QStringLiteral("deviceCompleter"));
    m_completer.setCompletionMode(QCompleter::PopupCompletion);
    // Sorted links followed by nodes are not sorted as a whole; a completer told otherwise could
    // miss matches.
    m_completer.setModelSorting(QCompleter::UnsortedModel);
    field.setCompleter(&m_completer);
    for (const char* notice :
         {SerialPortList::kPortsAddedNotification, SerialPortList::kPortsRemovedNotification})
        m_center.addObserver(this, notice, [this](const Notification&) { refresh(); });
    refresh();
}

DeviceCompletion::~DeviceCompletion()
{
    // The handlers hold this, so none may stay subscribed after it is gone.
    m_center.removeObserver(this);
}

void DeviceCompletion::refresh()
{
    QStringList links;
    QStringList nodes;
    for (const auto& port : m_list.availablePorts()) {
        for (const std::string& link : serialByIdLinks(port->path()))
            links << QString::fromStdString(link);
        nodes << QString::fromStdString(port->path());
    }
    // Only the links are sorted; nodes follow in the port list's order.
    links.sort();
    m_model.setStringList(links + nodes);
}

} // namespace pexa
