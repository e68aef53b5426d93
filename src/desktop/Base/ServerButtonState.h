#pragma once
// What the toolbar's server button shows for a state of the server's service
// (4 running, 1 stopped, anything else pending or unknown). Show tells whether the
// button changed, so the toolbar is laid out again only then.

class CServerButtonState {
public:
    static unsigned CommandFor(int serviceState);
    static unsigned CaptionFor(int serviceState);

    // True when the command differs from the one shown before.
    bool Show(int serviceState);
    unsigned Command() const { return m_Command; }

private:
    unsigned m_Command = 0;
};
