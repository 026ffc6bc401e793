// The lucky-draw page: imported numbers roll on the display until the user stops them, then the
// chosen count of distinct winners is drawn; the winners can be saved to a text file.
#pragma once

#include "ui/luckdraw/ILuckDrawHost.h"

#include <QStringList>
#include <QWidget>

#include <memory>

namespace Ui {
class FrmLuckDraw;
}
class QTimer;

class TFrmLuckDraw : public QWidget {
    Q_OBJECT
public:
    explicit TFrmLuckDraw(ILuckDrawHost *host, QWidget *parent = nullptr);
    ~TFrmLuckDraw() override;

    Ui::FrmLuckDraw *ui() const { return m_ui.get(); }
    // A draw is under way (the display rolls until the user stops it).
    bool Rolling() const;
    // The display is moving on now: false while the window is closed or in the tray.
    bool DisplayMoving() const;
    // The rolling display moves on at this pace (milliseconds per number).
    static constexpr int kRollIntervalMs = 20;

    // n distinct lines of lines, in the order drawn, every position equally likely at each draw.
    static QStringList DrawWinners(const QStringList &lines, int n, quint64 seed);

    void btnImportNumbersClick();
    void btnDoClick();
    void btnStopClick();
    void btnSaveClick();

protected:
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void LockPage(bool locked);
    void RollOnce();
    void FinishDraw();

    std::unique_ptr<Ui::FrmLuckDraw> m_ui;
    ILuckDrawHost *m_host;
    QStringList m_numbers;  // the lines of edtNumbers
    bool FStopped = false;
    int m_count = 0;  // winners of the draw under way
    int m_rollLine = 0;
    QTimer *m_roll = nullptr;
};
