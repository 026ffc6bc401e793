// The template library: groups of reusable texts and the history of texts sent. Opened to manage
// the templates (tool bar) or to choose one (the send page). One instance from start-up to exit.
#pragma once

#include "platform/Database.h"
#include "ui/kit/DialogBase.h"

#include <QString>

#include <memory>

namespace Ui {
class DlgSmsNotes;
}
class QInputDialog;
class QMenu;
class QTreeWidgetItem;
class TQueryTableModel;

class TDlgSmsNotes : public TLongLivedDialog<TDlgSmsNotes> {
    Q_OBJECT
public:
    explicit TDlgSmsNotes(QWidget *parent = nullptr);
    ~TDlgSmsNotes() override;

    // Choosing mode: "选择" is shown, and OK means SelectedNote holds the chosen text.
    void SetShowSelected(bool value);
    QString SelectedNote() const { return FSelectedNote; }

    Ui::DlgSmsNotes *form() const { return m_ui.get(); }
    TQueryTableModel *UniQuery1() const { return m_notes; }
    // The group names are asked for here ("输入...").
    QInputDialog *dlgInput = nullptr;
    QMenu *suiPopupMenu1 = nullptr;

public slots:
    void treeSmsTypesChange();
    void btnAddNoteClick();
    void btnEditNoteClick();
    void btnDeleteNoteClick();
    void btnAddTypeClick();
    void btnEditTypeClick();
    void btnDeleteTypeClick();
    void btnImportClick();
    void btnSelectClick();
    void DBGridEh1DblClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void LoadSmsTypes();
    void UniQuery1AfterOpen();
    // Opens the grid's statement again and stands on row (clamped; -1: the last row).
    void reopenNotes(int row);
    int currentRow() const;
    void showCurrentNote();
    // The selected node when it is a group (neither the history node nor the root).
    QTreeWidgetItem *selectedGroup() const;
    bool isFixedNode(const QTreeWidgetItem *node) const;
    void editType(QTreeWidgetItem *clicked, bool byDoubleClick);
    // Asks for a name; false when the user did not confirm.
    bool askName(const QString &prompt, QString &name);
    void reportFailure(const db::DbError &e);

    std::unique_ptr<Ui::DlgSmsNotes> m_ui;
    TQueryTableModel *m_notes;
    db::Query UniQuery2;  // the library's statements, on the data module's connection
    bool FShowSelected = false;
    QString FSelectedNote;
};

extern TDlgSmsNotes *DlgSmsNotes;
