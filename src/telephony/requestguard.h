#pragma once

// The console only calls out and sends one kind of text: it takes calls' own requests (INVITE, ACK,
// CANCEL, BYE, UPDATE) and OPTIONS, nothing else. The SIP library acts on other requests before any
// callback of its own (it accepts a stranger's presence SUBSCRIBE, and one without Expires ends the
// process), so the guard stands in front of the library's listener: this program defines belle-sip's
// listener creation and registration, the dynamic linker binds the library's calls to them, and they
// hand every other event on untouched. Any other method is answered "405 Method Not Allowed" with an
// Allow header that names those six; outside any call, an OPTIONS is answered 200 with the same Allow
// and an UPDATE 481.

// The SIP providers whose listener the guard stands in front of now.
int guardedSipProviders();
