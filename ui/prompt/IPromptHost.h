// What the reminder page asks of the window around it: the links into the other pages.
#pragma once

#include <QString>

class IPromptHost {
public:
    virtual ~IPromptHost() = default;
    // The customer page listing the customers whose date in the column falls in this month.
    virtual void ShowCustomersOfField(const QString &fieldName) = 0;
    // The send page prepared from the reminder of the field definition; nothing is sent. False
    // when the send page did not take it (a send is running, the definition is gone).
    virtual bool SendAutoRemindSms(int id) = 0;
    // The records page with today's sends.
    virtual void ShowTodayRecords() = 0;
    // The field definitions of the customer book, where more date fields are switched on.
    virtual void ShowFieldDefines() = 0;
};
