#pragma once

// The console only calls out and sends one kind of text: it takes no subscription, notification,
// publication, transfer or INFO. The SIP library acts on such a request before any callback of its
// own (it accepts a stranger's presence SUBSCRIBE, and one without Expires ends the process), so the
// guard stands in front of the library's listener: this program defines belle-sip's listener
// creation and registration, the dynamic linker binds the library's calls to them, and they hand
// every other event on untouched. Each such request is answered "405 Method Not Allowed".

// The SIP providers whose listener the guard stands in front of now.
int guardedSipProviders();
