// SPDX-License-Identifier: MIT
#pragma once

#include "controller/LinkStatus.h"

#include <QMetaObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace pexa {

class Button;
class Clock;
class Lamp;
class LevelIndicator;
class PexaView;
class SerialPort;
class SerialPortList;
class Slider;
class TextField;
class TextView;
class Timer;
struct SerialPortsChange;

// What the controller uses of the outside world, owned by whoever builds it
// and outliving it; tests substitute their own.
struct AppServices
{
    Clock& clock;
    SerialPortList& portList;
    // Given to every device handle the controller opens: the product's is
    // SerialPort::kStandardReadTimeout.
    std::chrono::duration<double> readTimeout;
};

// The controller: holds the device link, performs the exchanges for polling
// and for the console actions, and writes all status text to the console.
// Main thread only; every exchange blocks it for as long as the read lasts.
class AppController
{
public:
    explicit AppController(AppServices services);
    // Stops polling and closes the held device, restoring its line settings.
    ~AppController();
    AppController(const AppController&) = delete;
    AppController& operator=(const AppController&) = delete;

    // The window's controls, connected before start().
    TextField* inputTextField = nullptr;
    TextField* deviceTextField = nullptr;
    TextView* outputTextView = nullptr;
    PexaView* frameView = nullptr;
    LevelIndicator* xLevel = nullptr;
    LevelIndicator* yLevel = nullptr;
    LevelIndicator* zLevel = nullptr;
    Slider* xSlider = nullptr;
    Slider* ySlider = nullptr;
    Lamp* button1Lamp = nullptr;
    Lamp* button2Lamp = nullptr;
    Lamp* button3Lamp = nullptr;
    TextField* ident0Field = nullptr;
    TextField* ident1Field = nullptr;
    TextField* pollRateField = nullptr;
    Button* runButton = nullptr;

    // Fills in the defaults, subscribes to device changes and starts the
    // shared device list. Opens no device and starts no polling.
    void start();

    const std::shared_ptr<SerialPort>& port() const { return m_port; }
    void setPort(std::shared_ptr<SerialPort> newPort);

    // Opens the device named in the device field, unless a handle for that
    // very path is held; reports the outcome in the console.
    void openPort();

    // Actions sent by the window's controls.
    void chooseDevice();
    void send();
    void listDevices() const;
    void get();
    void run();
    void poll();
    // Sets the held line raw and 8-bit clean, the speed kept, when it is not.
    void makeLineRaw();

    void didAddPorts(const SerialPortsChange& change);
    void didRemovePorts(const SerialPortsChange& change);

    // State shown to tests and benchmarks.
    const std::vector<std::uint8_t>& frameBytes() const { return m_frameBytes; }
    const std::shared_ptr<Timer>& pollTimer() const { return m_pollTimer; }
    std::int32_t meterWindowStart() const { return m_meterWindowStart; }
    std::int32_t meterCount() const { return m_meterCount; }
    LinkStatus& linkStatus() { return m_linkStatus; }

private:
    bool openStep();
    bool holdsLivePort() const;
    void noteHangUp();
    // The one place the held handle is let go: closed (its line settings
    // restored) and port emptied. On a switch to another path, once its line
    // hung up, once its device was removed, and at the end.
    void dropPort();
    void reportPortsChange(const char* title, const SerialPortsChange& change) const;
    void appendAndShow(const QString& text) const;
    void reportOpenFailure(const std::string& path, const std::error_code& error);
    void reportLineSettings(const SerialPort& opened);
    void reportAdapterLatency(const SerialPort& opened);

    AppServices m_services;
    std::vector<QMetaObject::Connection> m_subscriptions;
    std::shared_ptr<SerialPort> m_port;
    std::vector<std::uint8_t> m_frameBytes;
    std::shared_ptr<Timer> m_pollTimer;
    std::int32_t m_meterWindowStart = 0;
    std::int32_t m_meterCount = 0;
    LinkStatus m_linkStatus;
};

} // namespace pexa
