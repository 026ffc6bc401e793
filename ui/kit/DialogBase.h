// The base of the long-lived dialogs: one instance from start-up to exit behind a global pointer,
// and a close with OK that first asks FormCloseQuery, guarded so that an exception becomes an
// error box and keeps the dialog open with the user's input.
//
//   class TDlgSetting : public TLongLivedDialog<TDlgSetting> {
//       Q_OBJECT
//   public:
//       explicit TDlgSetting(QWidget *parent) : TLongLivedDialog(DlgSetting, parent) {}
//   protected:
//       bool FormCloseQuery() override;   // false keeps the dialog open
//   };
#pragma once

#include <QDialog>

class TDialogBase : public QDialog {
    Q_OBJECT
public:
    // Closing with OK first runs FormCloseQuery; any other result closes at once.
    void done(int r) override;

protected:
    explicit TDialogBase(QWidget *parent = nullptr) : QDialog(parent) {}
    // The checks and the work of a close with OK; false keeps the dialog open.
    virtual bool FormCloseQuery() { return true; }
};

template <class T>
class TLongLivedDialog : public TDialogBase {
protected:
    TLongLivedDialog(T *&instance, QWidget *parent) : TDialogBase(parent), m_instance(instance)
    {
        instance = static_cast<T *>(this);
    }
    ~TLongLivedDialog() override
    {
        if (m_instance == static_cast<T *>(this))
            m_instance = nullptr;
    }

private:
    T *&m_instance;
};
