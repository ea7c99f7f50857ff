/*
 * Enforces field rules that SQLite does not apply by itself: type, length, number range, empty
 * text and required values. storedRules() derives the rules from the table as it exists in the
 * file, completed from the catalogue. They are applied twice: TableWriter tests values with
 * refusal() before it builds a statement, and triggers made from conditions() stop statements that
 * come by another way. Both take their reasons from the same functions. TableWriter leaves refused
 * fields out and writes the others, whereas a trigger aborts the whole statement.
 */
#include "schema/rules.h"

#include <QDateTime>
#include <QRegularExpression>

#include <SQLiteCpp/Exception.h>
#include <limits>
#include <memory>
#include <sqlite3.h>

namespace schema {

namespace {

// Both bounds are allowed values.
struct Range
{
    qint64 low;
    qint64 high;
};

// Integer is the 16-bit type here, -32768 to 32767, and Long the 32-bit one. The range is filled
// only when the result is true.
bool isWholeNumber(ColumnType type, Range* range)
{
    switch (type) {
    case ColumnType::Integer:
        *range = {std::numeric_limits<qint16>::min(), std::numeric_limits<qint16>::max()};
        return true;
    case ColumnType::Long:
        *range = {std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()};
        return true;
    default:
        return false;
    }
}

// Both kinds hold text, but only Text carries a length limit.
bool isText(ColumnType type)
{
    return type == ColumnType::Text || type == ColumnType::Memo;
}

QString fieldName(const ColumnRule& rule)
{
    return rule.table + QLatin1Char('.') + rule.name;
}

// The reasons, shared by the writer and the triggers so both report alike.
QString tooLong(const ColumnRule& r)
{
    return QStringLiteral("Field '%1' is too small for the data (at most %2 characters)")
        .arg(fieldName(r))
        .arg(r.size);
}
QString emptyText(const ColumnRule& r)
{
    return QStringLiteral("Field '%1' cannot be an empty text").arg(fieldName(r));
}
QString noValue(const ColumnRule& r)
{
    return QStringLiteral("Field '%1' cannot be empty").arg(fieldName(r));
}
QString outOfRange(const ColumnRule& r)
{
    return QStringLiteral("Field '%1': number out of range").arg(fieldName(r));
}
QString mismatch(const ColumnRule& r)
{
    return QStringLiteral("Field '%1': data type mismatch").arg(fieldName(r));
}

// Tests the shape and not the calendar: "2024-99-99 00:00:00" matches.
const QRegularExpression& dateText()
{
    static const QRegularExpression re(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$"));
    return re;
}
// The same shape for use in triggers, as plain SQLite has no regular expression function. GLOB
// compares the whole text, so no anchors are needed. Change it together with dateText().
const char* const kDateGlob = "[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]";

// Gives the value as a whole number, or false when it is none: 3.0 becomes 3, 3.5 fails, the text
// "42" becomes 42 and "abc" fails.
bool toWhole(const QVariant& value, qint64* out)
{
    bool ok = false;
    switch (value.typeId()) {
    case QMetaType::Bool:
        *out = value.toBool() ? kTrue : 0;
        return true;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // A fraction is lost on the way through qint64, so 2.5 comes back as 2.0 and differs.
        if (d != static_cast<double>(static_cast<qint64>(d)))
            return false;
        *out = static_cast<qint64>(d);
        return true;
    }
    default:
        *out = value.toLongLong(&ok);
        return ok;
    }
}

// Doubling the quotes is needed for the reasons above, which put the field name between single
// quotes and would otherwise end the SQL literal early.
QString sqlText(const QString& text)
{
    QString q = text;
    q.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

// The conditions under which a value of NEW.<column> is refused, each with its reason.
std::vector<std::pair<QString, QString>> conditions(const ColumnRule& r)
{
    // Must refuse the same things as refusal(). A comparison with NULL yields NULL, which a WHERE
    // clause does not accept as true, so a NULL passes every test except the explicit IS NULL one.
    const QString x = QLatin1String("NEW.") + quoted(r.name);
    std::vector<std::pair<QString, QString>> out;
    // A Boolean column refuses NULL even when it is not required.
    if (r.required || r.type == ColumnType::Boolean)
        out.emplace_back(x + QLatin1String(" IS NULL"), noValue(r));
    Range range;
    if (isText(r.type)) {
        out.emplace_back(QStringLiteral("typeof(%1) = 'blob'").arg(x), mismatch(r));
        // A size of 0 means that no limit is known, and the length test is left out.
        if (r.type == ColumnType::Text && r.size > 0)
            out.emplace_back(QStringLiteral("length(%1) > %2").arg(x).arg(r.size), tooLong(r));
        if (!r.allowZeroLength)
            out.emplace_back(x + QLatin1String(" = ''"), emptyText(r));
    } else if (r.type == ColumnType::Boolean) {
        out.emplace_back(QStringLiteral("typeof(%1) NOT IN ('integer', 'null')").arg(x), mismatch(r));
    } else if (isWholeNumber(r.type, &range)) {
        out.emplace_back(QStringLiteral("typeof(%1) NOT IN ('integer', 'null')").arg(x), mismatch(r));
        // For an Integer column this reads NOT BETWEEN -32768 AND 32767, so 40000 is refused there
        // while a Long column takes it.
        out.emplace_back(QStringLiteral("%1 NOT BETWEEN %2 AND %3").arg(x).arg(range.low).arg(range.high),
                         outOfRange(r));
    } else if (r.type == ColumnType::Single || r.type == ColumnType::Double) {
        out.emplace_back(QStringLiteral("typeof(%1) NOT IN ('integer', 'real', 'null')").arg(x), mismatch(r));
    } else if (r.type == ColumnType::DateTime) {
        out.emplace_back(QStringLiteral("%1 IS NOT NULL AND (typeof(%1) <> 'text' OR %1 NOT GLOB '%2')")
                             .arg(x, QLatin1String(kDateGlob)),
                         mismatch(r));
    }
    // A LongBinary column gets no condition unless it is required.
    return out;
}

// Builds one SELECT RAISE per condition; the first that applies aborts the statement with its
// reason. onUpdate has to agree with event, since OLD does not exist in an insert trigger. SQLite
// rejects a trigger without statements, so the rules must yield at least one condition.
QString triggerSql(const QString& name, const QString& event, const QString& table,
                   const std::vector<ColumnRule>& rules, bool onUpdate)
{
    QString body;
    for (const ColumnRule& r : rules) {
        for (const auto& [condition, reason] : conditions(r)) {
            // An update is judged only on the fields it changes, so a row stored before a
            // rule existed can still be edited.
            const QString when =
                onUpdate ? QStringLiteral("NEW.%1 IS NOT OLD.%1 AND (%2)").arg(quoted(r.name), condition)
                         : condition;
            // IS NOT also compares NULL, so a change from NULL to a value, or back, counts as a
            // change.
            body += QStringLiteral(" SELECT RAISE(ABORT, %1) WHERE %2;").arg(sqlText(reason), when);
        }
    }
    return QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 BEGIN%4 END")
        .arg(quoted(name), event, quoted(table), body);
}

} // namespace

// Type and size come from the declared column in the file and not from the catalogue, so values
// are judged by what the stored table was made for. The catalogue adds whether empty text is
// allowed, which the declared type does not tell.
std::vector<ColumnRule> storedRules(SQLite::Database& db, const TableDef& table)
{
    const QString tableName = QLatin1String(table.name);
    QStringList primaryColumns;
    for (const IndexDef& index : table.indexes) {
        if (!index.primary)
            continue;
        // Key columns count as required only if the primary index really exists in this file; a
        // table stored without it gets no required columns.
        SQLite::Statement found(db, "SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?");
        found.bind(1, storedIndexName(table, index).toStdString());
        if (found.executeStep())
            for (const char* c : index.columns)
                primaryColumns << QLatin1String(c);
    }

    std::vector<ColumnRule> rules;
    SQLite::Statement info(db, "SELECT name, type FROM pragma_table_info(?)");
    info.bind(1, table.name);
    while (info.executeStep()) {
        const QString name = QString::fromStdString(info.getColumn(0).getString());
        const ColumnDef* def = table.column(name);
        // A column the catalogue does not know gets no rule, and neither does one whose declared
        // type cannot be read. TableWriter later reports such a column as not found.
        if (!def)
            continue;
        ColumnRule rule;
        rule.table = tableName;
        rule.name = name;
        if (!typeFromDeclared(QString::fromStdString(info.getColumn(1).getString()), &rule.type, &rule.size))
            continue;
        rule.allowZeroLength = def->allowZeroLength;
        rule.required = primaryColumns.contains(name, Qt::CaseInsensitive);
        rules.push_back(rule);
    }
    return rules;
}

// Returns the reason for refusing the value, or an empty string when it is accepted. It is the
// counterpart of conditions(), so a rule changed in one place has to be changed in the other.
QString refusal(const ColumnRule& r, const QVariant& value)
{
    if (value.isNull())
        return (r.required || r.type == ColumnType::Boolean) ? noValue(r) : QString();
    Range range;
    if (isText(r.type)) {
        if (value.typeId() == QMetaType::QByteArray)
            return mismatch(r);
        const QString text = value.toString();
        // With a size of 50, 50 characters pass and 51 are refused.
        if (r.type == ColumnType::Text && r.size > 0 && text.size() > r.size)
            return tooLong(r);
        if (text.isEmpty() && !r.allowZeroLength)
            return emptyText(r);
        return {};
    }
    qint64 whole = 0;
    // Any whole number will do, because bindValue() reduces it to kTrue or 0: 5 is stored as
    // kTrue, while the text "yes" is a mismatch.
    if (r.type == ColumnType::Boolean)
        return toWhole(value, &whole) ? QString() : mismatch(r);
    if (isWholeNumber(r.type, &range)) {
        if (!toWhole(value, &whole))
            return mismatch(r);
        return (whole < range.low || whole > range.high) ? outOfRange(r) : QString();
    }
    // Text that reads as a number, such as "2.5", is accepted and later bound as a number.
    if (r.type == ColumnType::Single || r.type == ColumnType::Double) {
        bool ok = false;
        value.toDouble(&ok);
        return ok ? QString() : mismatch(r);
    }
    if (r.type == ColumnType::DateTime) {
        if (value.typeId() == QMetaType::QDateTime || value.typeId() == QMetaType::QDate)
            return value.toDateTime().isValid() ? QString() : mismatch(r);
        return dateText().match(value.toString()).hasMatch() ? QString() : mismatch(r);
    }
    return {};
}

// Converts the value to the storage form of its column. Field values arrive here after refusal()
// has accepted them, so the result of toWhole() is not looked at.
void bindValue(SQLite::Statement& statement, int index, const ColumnRule& r, const QVariant& value)
{
    if (value.isNull()) {
        // Binding without a value sets NULL; if it were skipped, a reused statement would keep the
        // value of its previous run.
        statement.bind(index);
        return;
    }
    qint64 whole = 0;
    switch (r.type) {
    case ColumnType::Boolean:
        toWhole(value, &whole);
        statement.bind(index, static_cast<int64_t>(whole != 0 ? kTrue : 0));
        return;
    case ColumnType::Integer:
    case ColumnType::Long:
        toWhole(value, &whole);
        statement.bind(index, static_cast<int64_t>(whole));
        return;
    case ColumnType::Single:
    case ColumnType::Double:
        statement.bind(index, value.toDouble());
        return;
    case ColumnType::DateTime:
        // Date values are put into the stored text form; a text has already been matched against
        // that shape and is bound as it is.
        if (value.typeId() == QMetaType::QDateTime || value.typeId() == QMetaType::QDate)
            statement.bind(index, value.toDateTime().toString(QLatin1String(kDateFormat)).toStdString());
        else
            statement.bind(index, value.toString().toStdString());
        return;
    case ColumnType::LongBinary: {
        const QByteArray bytes = value.toByteArray();
        // This form of bind copies the data, which is needed because bytes ends with the block.
        statement.bind(index, bytes.constData(), static_cast<int>(bytes.size()));
        return;
    }
    case ColumnType::Text:
    case ColumnType::Memo:
        statement.bind(index, value.toString().toStdString());
        return;
    }
}

// For inbox the names are dv_check_inbox_insert and dv_check_inbox_update. Renaming them would
// leave the old triggers in existing files, since replacement goes by name.
std::vector<std::pair<QString, QString>> validationTriggers(const QString& table,
                                                            const std::vector<ColumnRule>& rules)
{
    const QString insertName = QStringLiteral("dv_check_%1_insert").arg(table);
    const QString updateName = QStringLiteral("dv_check_%1_update").arg(table);
    return {{insertName, triggerSql(insertName, QStringLiteral("INSERT"), table, rules, false)},
            {updateName, triggerSql(updateName, QStringLiteral("UPDATE"), table, rules, true)}};
}

// Compares the stored text of each trigger with the text generated now and rebuilds it on any
// difference, be it a new size or a reworded reason. An unchanged trigger costs no write to the
// schema.
void ensureValidationTriggers(SQLite::Database& db, const TableDef& table)
{
    const auto triggers = validationTriggers(QLatin1String(table.name), storedRules(db, table));
    for (const auto& [name, sql] : triggers) {
        SQLite::Statement stored(db, "SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = ?");
        stored.bind(1, name.toStdString());
        if (stored.executeStep() && QString::fromStdString(stored.getColumn(0).getString()) == sql)
            continue;
        // Ends the read of sqlite_master before the schema is changed on the same connection.
        stored.reset();
        db.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(quoted(name)).toStdString());
        db.exec(sql.toStdString());
    }
}

// The rules are read once, so a writer does not notice columns added after it was made. A table
// unknown to the catalogue leaves them empty, which insert() reports. Without a statement source,
// run() prepares its own statements.
TableWriter::TableWriter(SQLite::Database& db, const QString& table, StatementSource statements)
    : m_db(db), m_table(table), m_statements(std::move(statements))
{
    if (const TableDef* def = findTable(table))
        m_rules = storedRules(db, *def);
}

// The pointer refers into m_rules and is null for an unknown column; names are compared without
// regard to case.
const ColumnRule* TableWriter::rule(const QString& column) const
{
    for (const ColumnRule& r : m_rules)
        if (r.name.compare(column, Qt::CaseInsensitive) == 0)
            return &r;
    return nullptr;
}

// Sorts the fields into accepted ones, returned with their rules, and refused ones, noted in the
// result with the reason. If a fits and b is too long, a is returned and the write goes on without
// b.
TableWriter::Values TableWriter::accepted(const Fields& fields, Result& result, QString* keyRefusal) const
{
    Values out;
    out.reserve(fields.size());
    for (const auto& [column, value] : fields) {
        const ColumnRule* r = rule(column);
        const QString why = r ? refusal(*r, value) : QStringLiteral("Item not found: %1").arg(column);
        if (why.isEmpty()) {
            out.emplace_back(r, value);
            continue;
        }
        result.refused << column + QLatin1String(": ") + why;
        // Keeps the first refusal of a required column for insert(); update() passes no pointer.
        if (keyRefusal && keyRefusal->isEmpty() && r && r->required)
            *keyRefusal = why;
    }
    return out;
}

TableWriter::Result TableWriter::insert(const Fields& fields)
{
    Result result;
    // No rules means that the catalogue does not know the table or that the file holds no usable
    // column of it.
    if (m_rules.empty()) {
        result.error = QStringLiteral("Item not found: %1").arg(m_table);
        return result;
    }
    QString keyRefusal;
    const Values ok = accepted(fields, result, &keyRefusal);
    // Left out, a required value would leave the row without its key, refused as an empty one:
    // the row is refused for the value's own reason instead.
    if (!keyRefusal.isEmpty()) {
        result.error = keyRefusal;
        return result;
    }
    QStringList names;
    QStringList marks;
    for (const auto& field : ok) {
        names << quoted(field.first->name);
        marks << QStringLiteral("?");
    }
    // Accepted fields a and b give the column list (a, b) and the marks (?, ?). With no field
    // left, DEFAULT VALUES still adds a row, as SQLite takes no empty column list.
    const QString sql = names.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoted(m_table))
                                        : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                              .arg(quoted(m_table), names.join(QLatin1String(", ")),
                                                   marks.join(QLatin1String(", ")));
    try {
        run(sql, ok);
        result.written = true;
    } catch (const SQLite::Exception& e) {
        result.error = QString::fromUtf8(e.what());
        // The plain code is the same for every broken constraint. The extended one separates a
        // repeated key from a trigger's refusal, which is an error but not a duplicate.
        const int code = e.getExtendedErrorCode();
        result.duplicate = code == SQLITE_CONSTRAINT_UNIQUE || code == SQLITE_CONSTRAINT_PRIMARYKEY;
    }
    return result;
}

// Binds the values in the order of the marks in sql and runs the statement, taken from the source
// if there is one and otherwise prepared for this call.
void TableWriter::run(const QString& sql, const Values& values)
{
    std::unique_ptr<SQLite::Statement> own;
    SQLite::Statement* statement = nullptr;
    if (m_statements) {
        statement = &m_statements(sql.toStdString());
    } else {
        own = std::make_unique<SQLite::Statement>(m_db, sql.toStdString());
        statement = own.get();
    }
    // SQLite numbers its parameters from 1, the vector from 0.
    for (int i = 0; i < static_cast<int>(values.size()); ++i)
        bindValue(*statement, i + 1, *values[size_t(i)].first, values[size_t(i)].second);
    try {
        statement->exec();
    } catch (...) {
        // tryReset() does not throw, so the original error reaches the caller, and a shared
        // statement is ready for its next use.
        statement->tryReset();
        throw;
    }
    statement->tryReset();
}

TableWriter::Result TableWriter::update(const Fields& fields, const QString& whereColumn,
                                        const QVariant& whereValue)
{
    Result result;
    // A refused key value needs no special treatment here: the field is left out and the row keeps
    // its old one.
    Values ok = accepted(fields, result);
    const ColumnRule* key = rule(whereColumn);
    if (!key) {
        result.error = QStringLiteral("Item not found: %1").arg(whereColumn);
        return result;
    }
    // With nothing to set, no statement is run; refused holds the reasons if fields were given.
    if (ok.empty())
        return result;
    QStringList sets;
    for (const auto& field : ok)
        sets << quoted(field.first->name) + QLatin1String(" = ?");
    const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                            .arg(quoted(m_table), sets.join(QLatin1String(", ")), quoted(key->name));
    // The key goes last because its mark follows those of SET: with two fields it is parameter 3.
    // A null key matches no row, since = NULL is not true for any.
    ok.emplace_back(key, whereValue);
    try {
        run(sql, ok);
        // Says that the statement ran without error; a key that matches no row also ends here.
        result.written = true;
    } catch (const SQLite::Exception& e) {
        result.error = QString::fromUtf8(e.what());
    }
    return result;
}

} // namespace schema
