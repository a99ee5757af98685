// SPDX-License-Identifier: MIT
#include "app/DeviceCompletion.h"

#include "serial/SerialPort.h"
#include "serial/SerialPortList.h"
#include "serial/TtyDetails.h"

#include <QLineEdit>

namespace pexa {

DeviceCompletion::DeviceCompletion(QLineEdit& field, const SerialPortList& list)
    : m_list(list), m_completer(&m_model)
{
    m_completer.setObjectName(QStringLiteral("deviceCompleter"));
    m_completer.setCompletionMode(QCompleter::PopupCompletion);
    // The list is not in alphabetical order as a whole, since links precede nodes, so the
    // completer must not assume that it is sorted.
    m_completer.setModelSorting(QCompleter::UnsortedModel);
    field.setCompleter(&m_completer);
    // The completer is the context, so the connections end with it.
    QObject::connect(&list, &SerialPortList::portsAdded, &m_completer, [this] { refresh(); });
    QObject::connect(&list, &SerialPortList::portsRemoved, &m_completer, [this] { refresh(); });
    // The notices tell only of later changes, so the devices already present are filled in here.
    refresh();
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
    // Only the links are sorted; the nodes keep the port list's order. Replacing the whole list
    // also removes the entries of devices that have gone.
    links.sort();
    m_model.setStringList(links + nodes);
}

} // namespace pexa
