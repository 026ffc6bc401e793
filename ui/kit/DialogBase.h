// The base of the long-lived dialogs: one instance from start-up to exit behind a global pointer,
// and a close with OK that first asks FormCloseQuery, guarded so that an exception becomes an
// error box and keeps the dialog open with the user's input.
//
//   class TDlgSetting : public TLongLivedDialog<TDlgSetting> {
//       Q_OBJECT
//   public:
//       explicit TDlgSetting(QWidget *parent) : TLongLivedDialog(DlgSetting, parent)
//       {
//           registerInstance(this);
//           ...
//       }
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

// The global pointer is set by T's constructor through registerInstance: only there is the object
// a T (in this class's constructor and destructor it is not, and naming it as one is undefined).
// It is cleared here when it still names this dialog, without looking at the object.
template <class T>
class TLongLivedDialog : public TDialogBase {
protected:
    TLongLivedDialog(T *&instance, QWidget *parent) : TDialogBase(parent), m_instance(instance) {}
    ~TLongLivedDialog() override
    {
        if (m_self && m_instance == m_self)
            m_instance = nullptr;
    }
    // Called first in the body of T's constructor.
    void registerInstance(T *self)
    {
        m_self = self;
        m_instance = self;
    }

private:
    T *&m_instance;
    T *m_self = nullptr;
};
