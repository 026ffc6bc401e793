// One reminder: a date field of the customer book with its month and today counts, its reminder
// state, and a today link that blinks until the user has acted on it that day.
#pragma once

#include "platform/Database.h"

#include <QFrame>
#include <QString>

#include <memory>

namespace Ui {
class FrmCustomPrompt;
}
class IPromptHost;
class QTimer;
class TLinkLabel;

class TFrmCustomPrompt : public QFrame {
    Q_OBJECT
public:
    // host receives the frame's links; without one the links do nothing.
    explicit TFrmCustomPrompt(IPromptHost *host, QWidget *parent = nullptr);
    ~TFrmCustomPrompt() override;

    int ID() const { return FID; }
    // Binds the frame to a field definition and loads its state and counts.
    void SetID(int id);
    int Count() const { return FCount; }
    QString FieldName() const { return FFieldName; }
    bool Blinking() const;

    TLinkLabel *lblFieldName() const;
    TLinkLabel *lblFieldSetting() const;
    TLinkLabel *lblToday() const;
    QFrame *pnlToday() const;

public slots:
    void lblFieldNameClick();
    void lblFieldSettingClick();
    void lblTodayClick();
    void TimerAutoRemindTimer();

private:
    void stopBlinking();
    QColor parentColor() const;
    void setTodayColor(const QColor &color);

    std::unique_ptr<Ui::FrmCustomPrompt> m_ui;
    IPromptHost *m_host;
    QTimer *TimerAutoRemind;
    db::Query UniQuery1;  // on the data module's connection
    int FID = 0;
    QString FFieldName;
    int FCount = 0;
};
