// The weed lists' XML file.
#include "main/ui/weed_xml.h"

#include <QByteArray>
#include <QFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include "platform/atomic_file.h"

namespace zovo {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// Attribute order in the file does not matter: <crop item2="b" item1="a"/> gives {"a","b"}. An
// absent itemK yields an empty string in its place.
std::vector<std::string> itemAttributes(const QXmlStreamAttributes& attrs) {
  // Entries 1..N, N the element's number of attributes, read by name.
  std::vector<std::string> items;
  for (qsizetype i = 1; i <= attrs.size(); ++i)
    items.push_back(attrs.value(QStringLiteral("item%1").arg(i)).toString().toStdString());
  return items;
}

}  // namespace

// Streams the file once. The first start element must be weed. Every element nested in herbicide,
// whatever its name, adds an (item, HRAC) pair, and an absent attribute gives an empty string.
WeedLists QtWeedXml::read(const std::filesystem::path& file) {
  QFile f(q(file.string()));
  if (!f.open(QIODevice::ReadOnly)) throw EWeedFile("Cannot open " + file.string() + ".");
  QXmlStreamReader xml(&f);
  WeedLists lists;
  bool root = false, inHerbicide = false;
  while (!xml.atEnd()) {
    const auto token = xml.readNext();
    if (token == QXmlStreamReader::StartElement) {
      const QStringView name = xml.name();
      if (!root) {
        if (name != u"weed") throw EWeedFile(file.string() + " holds no weed lists.");
        root = true;
      } else if (name == u"crop") {
        lists.crop = itemAttributes(xml.attributes());
      } else if (name == u"species") {
        lists.species = itemAttributes(xml.attributes());
      } else if (name == u"tillage") {
        lists.tillage = itemAttributes(xml.attributes());
      } else if (name == u"herbicide") {
        inHerbicide = true;
      } else if (inHerbicide) {
        const QXmlStreamAttributes a = xml.attributes();
        lists.herbicides.emplace_back(a.value(QStringLiteral("item")).toString().toStdString(),
                                      a.value(QStringLiteral("HRAC")).toString().toStdString());
      }
    } else if (token == QXmlStreamReader::EndElement && xml.name() == u"herbicide") {
      // Leaving herbicide ends the product run, so later elements are matched by name only.
      inHerbicide = false;
    }
  }
  // A malformed or truncated document stops the loop with an error, which is reported with the
  // reader's current line.
  if (xml.hasError())
    throw EWeedFile(file.string() + ": " + xml.errorString().toStdString() + " (line " +
                    std::to_string(xml.lineNumber()) + ").");
  // Reached when the file holds no start element at all.
  if (!root) throw EWeedFile(file.string() + " holds no weed lists.");
  return lists;
}

void QtWeedXml::write(const std::filesystem::path& file, const WeedLists& lists) {
  // The whole document is built in memory first, so the file is replaced only once the document is
  // complete.
  QByteArray bytes;
  QXmlStreamWriter xml(&bytes);
  xml.setAutoFormatting(true);
  xml.writeStartDocument(QStringLiteral("1.0"));
  xml.writeStartElement(QStringLiteral("weed"));
  auto itemList = [&xml](const char* element, const std::vector<std::string>& items) {
    xml.writeStartElement(QLatin1String(element));
    // Attributes are numbered from 1, matching the 1-based loop in itemAttributes.
    for (size_t i = 0; i < items.size(); ++i) xml.writeAttribute(QStringLiteral("item%1").arg(i + 1), q(items[i]));
    xml.writeEndElement();
  };
  itemList("crop", lists.crop);
  itemList("species", lists.species);
  itemList("tillage", lists.tillage);
  xml.writeStartElement(QStringLiteral("herbicide"));
  for (const auto& [product, hrac] : lists.herbicides) {
    xml.writeStartElement(QStringLiteral("product"));
    xml.writeAttribute(QStringLiteral("HRAC"), q(hrac));
    xml.writeAttribute(QStringLiteral("item"), q(product));
    xml.writeEndElement();
  }
  xml.writeEndElement();
  xml.writeEndElement();
  xml.writeEndDocument();
  try {
    writeFileAtomic(file, std::string_view(bytes.constData(), size_t(bytes.size())));
  } catch (const EFileWriteError& e) {
    throw EWeedFile(e.what());
  }
}

}  // namespace zovo
