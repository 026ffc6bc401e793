// What the send page needs from the window around it.
#pragma once

#include "ui/kit/CommandState.h"

#include <QString>
#include <QStringList>

class ISendSmsHost {
public:
    virtual ~ISendSmsHost() = default;
    // The status bar's user, today's count and products.
    virtual void UpdateStatusBar() = 0;
    // Queries the balance again in the background after a send; the status bar shows the answer, a
    // failure included (no message box: the send has said what it had to say).
    virtual void RefreshBalance() = 0;
    // What a click on the navigation label "短信群发" does.
    virtual void ShowSendPage() = 0;
    // Dialogs of other windows; each returns false when cancelled or not available.
    // The number import: numbers holds the present lines and, after OK, those followed by the new ones.
    virtual bool ImportMobileNumbers(QStringList &numbers)
    {
        Q_UNUSED(numbers);
        return false;
    }
    // The template library in its choosing mode: note receives the chosen template.
    virtual bool ChooseSmsNote(QString &note)
    {
        Q_UNUSED(note);
        return false;
    }
    // The preview of the template filled in for the recipients in table, whose variables are fields.
    virtual void PreviewVarSms(const QString &note, const QString &table, const QStringList &fields)
    {
        Q_UNUSED(note);
        Q_UNUSED(table);
        Q_UNUSED(fields);
    }
};
