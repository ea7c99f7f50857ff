<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- The program's own language: its captions stand as they were built. The pack is named after the
     program alone, so that it is the first the login window lists. -->
<TS version="2.1" language="en_GB">
</TS>
