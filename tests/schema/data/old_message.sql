-- A message file as an older release left it: inbox without message_arrival_date and seq_num,
-- outbox without its primary index, alertcase without next_seq_num, message_id of inbox
-- stored wider than defined today, onduty without message_offduty, and no tpa table.
CREATE TABLE "alertcase" ("case_id" TEXT(30) COLLATE NOCASE, "case_status" SMALLINT, "open_date" DATETIME,
  "close_date" DATETIME, "asset_id" TEXT(4) COLLATE NOCASE, "brell_id" TEXT(4) COLLATE NOCASE,
  "zrv_team_id" TEXT(4) COLLATE NOCASE, "pre_record_team" TEXT(4) COLLATE NOCASE,
  "post_record_team" TEXT(4) COLLATE NOCASE, "tessary_team_id" TEXT(4) COLLATE NOCASE,
  "tpa_esc_team" TEXT(4) COLLATE NOCASE, "ormic_team" TEXT(4) COLLATE NOCASE, "ra_nr_team" TEXT(4) COLLATE NOCASE,
  "zrv_server_id" TEXT(4) COLLATE NOCASE, "operator_id" TEXT(4) COLLATE NOCASE, "alert_type" SMALLINT,
  "close_comment" TEXT COLLATE NOCASE, "mirrored_connection" BOOLEAN DEFAULT 0);
CREATE UNIQUE INDEX "alertcase_alertcase" ON "alertcase" ("case_id");
CREATE TABLE "alertcase_extended" ("case_id" TEXT(30) COLLATE NOCASE, "public_id" TEXT(4) COLLATE NOCASE,
  "account_info" TEXT COLLATE NOCASE);
CREATE TABLE "alertcase_responders" ("case_id" TEXT(30) COLLATE NOCASE, "public_id" TEXT(4) COLLATE NOCASE,
  "account_name" TEXT(30) COLLATE NOCASE, "phone_1" TEXT(20) COLLATE NOCASE, "team_id" TEXT(4) COLLATE NOCASE,
  "responder_type" SMALLINT);
CREATE UNIQUE INDEX "alertcase_responders_alertcase_responders" ON "alertcase_responders"
  ("case_id", "public_id", "team_id", "responder_type");
CREATE TABLE "inbox" ("server_id" TEXT(2) COLLATE NOCASE, "message_id" TEXT(40) COLLATE NOCASE,
  "message_text" TEXT COLLATE NOCASE, "message_date" DATETIME, "message_from" TEXT(4) COLLATE NOCASE,
  "message_from_name" TEXT(30) COLLATE NOCASE, "message_to" TEXT(4) COLLATE NOCASE,
  "message_to_name" TEXT(30) COLLATE NOCASE, "message_type" TEXT(2) COLLATE NOCASE,
  "message_type_text" TEXT(20) COLLATE NOCASE, "message_status" SMALLINT, "message_response" BOOLEAN DEFAULT 0,
  "message_style" TEXT(1) COLLATE NOCASE, "message_mobile_address" TEXT(30) COLLATE NOCASE,
  "message_source_pid" TEXT(4) COLLATE NOCASE, "message_source_id" TEXT(30) COLLATE NOCASE);
CREATE UNIQUE INDEX "inbox_inbox" ON "inbox" ("message_from", "message_id");
CREATE TABLE "outbox" ("server_id" TEXT(2) COLLATE NOCASE, "message_id" TEXT(30) COLLATE NOCASE,
  "message_text" TEXT COLLATE NOCASE, "message_from" TEXT(4) COLLATE NOCASE);
CREATE TABLE "onduty" ("loneworker_id" TEXT(4) COLLATE NOCASE, "loneworker_name" TEXT(30) COLLATE NOCASE,
  "date_onduty" DATETIME, "message_onduty" TEXT(160) COLLATE NOCASE, "phone_1" TEXT(20) COLLATE NOCASE,
  "phone_2" TEXT(20) COLLATE NOCASE, "active" BOOLEAN);

INSERT INTO alertcase (case_id, case_status, open_date, asset_id, operator_id, alert_type)
  VALUES ('CASE-1', 0, '2026-03-01 09:00:00', 'LW01', 'OP01', 2);
INSERT INTO inbox (server_id, message_id, message_text, message_date, message_from, message_from_name,
  message_to, message_to_name, message_type, message_type_text, message_status, message_style,
  message_source_pid, message_source_id)
  VALUES ('01', 'A-MESSAGE-ID-LONGER-THAN-THIRTY-CHARS', 'Help', '2026-03-01 09:00:00', 'LW01', 'Worker',
  'OP01', 'Operator', 'AL', 'Alert', 1, 'N', 'LW01', 'CASE-1');
INSERT INTO outbox (server_id, message_id, message_text, message_from) VALUES ('01', 'M1', 'one', 'OP01');
INSERT INTO outbox (server_id, message_id, message_text, message_from) VALUES ('01', 'M2', 'two', 'OP01');
INSERT INTO onduty (loneworker_id, loneworker_name, date_onduty, active) VALUES ('LW01', 'Worker', '2026-03-01 08:00:00', NULL);
