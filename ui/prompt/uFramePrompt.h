// The reminder page, the main window's first page: today's sent count, the birthday reminder and
// one reminder per custom date field the account uses.
#pragma once

#include "platform/Database.h"

#include <QVector>
#include <QWidget>

#include <memory>

namespace Ui {
class FrmPrompt;
}
class IPromptHost;
class QGroupBox;
class TFrmCustomPrompt;
class TLinkLabel;

class TFrmPrompt : public QWidget {
    Q_OBJECT
public:
    explicit TFrmPrompt(IPromptHost *host, QWidget *parent = nullptr);
    ~TFrmPrompt() override;

    // Today's count, then the reminders rebuilt: counts follow the date and the user.
    void InitDatas();
    void CreateCustomPrompts();

    // The reminder frames: the birthday's first, then the custom fields' in screen order.
    QVector<TFrmCustomPrompt *> Prompts() const;
    TLinkLabel *lblTodaySms() const;
    TLinkLabel *suiURLLabel1() const;
    QGroupBox *grpCustomPrompts() const;

private:
    std::unique_ptr<Ui::FrmPrompt> m_ui;
    IPromptHost *m_host;
    db::Query UniQuery1;  // on the data module's connection
};
