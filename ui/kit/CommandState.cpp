/*
 * Holds the flags the commands depend on and emits changed() only when a value actually moves, so
 * listeners re-enable their commands once per real change. Busy work is a counter rather than a
 * flag, and commandState() gives the program one static instance.
 */
#include "ui/kit/CommandState.h"

#include "ui/kit/UiServices.h"

// Shared by the four flag setters: an equal value returns before the emit, so repeated sets signal
// nothing.
void TCommandState::set(bool &field, bool on)
{
    if (field == on)
        return;
    field = on;
    emit changed();
}

void TCommandState::setSignedIn(bool on)
{
    set(m_signedIn, on);
}

void TCommandState::setAgent(bool on)
{
    set(m_agent, on);
}

void TCommandState::setSending(bool on)
{
    set(m_sending, on);
}

void TCommandState::setRefreshing(bool on)
{
    set(m_refreshing, on);
}

void TCommandState::setPage(int page)
{
    if (m_page == page)
        return;
    m_page = page;
    emit changed();
}

void TCommandState::beginBusy()
{
    // Only the step from 0 to 1 emits; a nested wait leaves busy() unchanged.
    if (++m_busy == 1)
        emit changed();
}

void TCommandState::endBusy()
{
    // The guard keeps an unmatched endBusy at zero. For example, begin, begin, end, end emits on
    // the first begin and on the last end only.
    if (m_busy > 0 && --m_busy == 0)
        emit changed();
}

bool TCommandState::refused()
{
    if (m_sending) {
        MsgWarn(kSendRunningText);
        return true;
    }
    return m_busy > 0;
}

void TCommandState::reset()
{
    m_signedIn = m_agent = m_sending = m_refreshing = false;
    m_busy = 0;
    m_page = -1;
    emit changed();
}

namespace ui {

TCommandState &commandState()
{
    static TCommandState state;
    return state;
}

}  // namespace ui
