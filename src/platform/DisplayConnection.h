#pragma once

// Settles how the program talks to the display server; call before the application object is
// made. The window is small and redraws a few small panels every half second: on X11 each
// shared-memory image transfer costs a round trip to the server, far more than sending the few
// pixels through the connection, so shared-memory transfers are left off unless the user chose.
void PrepareDisplayConnection();
