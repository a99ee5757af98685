// SPDX-License-Identifier: MIT
#pragma once

#include <any>
#include <functional>
#include <string>
#include <vector>

namespace pexa {

struct Notification
{
    std::string name;
    const void* sender = nullptr;
    std::any userInfo; // the payload; its type is agreed by poster and observer
};

// Named notices from any sender to any number of observers. Handlers run
// synchronously on the posting thread, in the order they subscribed.
class NotificationCenter
{
public:
    using Handler = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    // Subscribes observer's handler to the notices called name, from any
    // sender. The observer is only a key for removeObserver().
    void addObserver(const void* observer, std::string name, Handler handler);
    void removeObserver(const void* observer);
    void post(const Notification& notification);

private:
    struct Subscription
    {
        const void* observer;
        std::string name;
        Handler handler;
    };
    std::vector<Subscription> m_subscriptions;
};

} // namespace pexa
