// What the records page needs from the window around it: handing numbers to the send page.
#pragma once

#include <QString>

class ISmsRecordsHost {
public:
    virtual ~ISmsRecordsHost() = default;
    // Shows the send page filled from a normal send record (its text and numbers); nothing is sent.
    virtual void ResendSms(int id) = 0;
    // Shows the send page's normal tab with these numbers (joined by CR LF) and no text.
    virtual void SendSms(const QString &numbers) = 0;
};
