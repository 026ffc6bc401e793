// The editor of one template text. One instance from start-up to exit.
#pragma once

#include "ui/kit/DialogBase.h"

#include <memory>

namespace Ui {
class DlgSmsNote;
}
class QPlainTextEdit;

class TDlgSmsNote : public TLongLivedDialog<TDlgSmsNote> {
    Q_OBJECT
public:
    explicit TDlgSmsNote(QWidget *parent = nullptr);
    ~TDlgSmsNote() override;

    // The caller puts the text in, shows the dialog and reads the text back after OK.
    QPlainTextEdit *edtNote() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::DlgSmsNote> m_ui;
};

extern TDlgSmsNote *DlgSmsNote;
