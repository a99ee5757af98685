// SPDX-License-Identifier: MIT
#include "platform/NotificationCenter.h"

#include <algorithm>

namespace pexa {

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

void NotificationCenter::addObserver(const void* observer, std::string name, Handler handler)
{
    m_subscriptions.push_back({observer, std::move(name), std::move(handler)});
}

void NotificationCenter::removeObserver(const void* observer)
{
    std::erase_if(m_subscriptions,
                  [observer](const Subscription& s) { return s.observer == observer; });
}

void NotificationCenter::post(const Notification& notification)
{
    // A handler may subscribe or unsubscribe; deliver to the subscribers of
    // the moment the notice was posted.
    const auto subscriptions = m_subscriptions;
    for (const auto& s : subscriptions) {
        if (s.name == notification.name)
            s.handler(notification);
    }
}

} // namespace pexa
