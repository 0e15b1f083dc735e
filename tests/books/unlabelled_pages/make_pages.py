#!/usr/bin/env python3
"""Writes the unlabelled pages of the encoding guess's test: realistic pages in the encodings pages
are written in, none naming its encoding (no charset, no meta, no byte order mark). Each file is
named "<the encoding a browser reads it in>--<what it is>.html". Run from this folder."""

import pathlib

HERE = pathlib.Path(__file__).resolve().parent

CODECS = {
    "windows-1252": "cp1252", "GBK": "gbk", "Big5": "big5", "Shift_JIS": "cp932", "EUC-JP": "euc_jp",
    "EUC-KR": "euc_kr", "windows-1250": "cp1250", "windows-1251": "cp1251", "KOI8-R": "koi8_r",
    "UTF-16LE": "utf-16-le", "UTF-16BE": "utf-16-be",
}


def page(title, body, lang="en"):
    return (f"<!DOCTYPE html>\n<html lang=\"{lang}\">\n<head>\n<title>{title}</title>\n"
            "<link rel=\"stylesheet\" href=\"/css/site.css\">\n</head>\n<body>\n"
            f"<header><a href=\"/\">{title.split(' ')[0]}</a></header>\n<main>\n<h1>{title}</h1>\n{body}\n</main>\n"
            "<footer><a href=\"/about\">About</a> | <a href=\"/contact\">Contact</a></footer>\n</body>\n</html>\n")


def paragraphs(*texts):
    return "\n".join(f"<p>{t}</p>" for t in texts)


PAGES = [
    ("windows-1252", "english-blog", page("Why I Still Keep a Paper Notebook", paragraphs(
        "I\u2019ve tried every app there is \u2014 notes, tasks, \u201csecond brains\u201d \u2014 and I keep coming back to paper.",
        "It isn\u2019t nostalgia. When I write by hand I slow down, and that\u2019s the point: I can\u2019t copy and paste a half-formed thought.",
        "My rules are simple: one page a day, no tearing pages out, and a short index at the back\u2026 that\u2019s all.",
        "If you\u2019ve never tried it, give it a week. You\u2019ll be surprised how much you remember."))),
    ("windows-1252", "english-short", "<html><body><p>Don\u2019t worry, it\u2019s fine.</p></body></html>\n"),
    ("windows-1252", "french-news", page("Le prix du pain augmente encore", paragraphs(
        "Selon l\u2019Insee, le prix de la baguette a progressé de 4 % en un an, une hausse que les boulangers expliquent par le coût de l\u2019énergie.",
        "\u00ab Nous n\u2019avons pas le choix \u00bb, déclare Hélène, boulangère à Nantes depuis vingt ans. \u00ab Le four électrique coûte deux fois plus cher qu\u2019avant. \u00bb",
        "Les consommateurs, eux, réduisent leurs achats : à peine une baguette par foyer et par jour en moyenne."), "fr")),
    ("windows-1252", "german-article", page("Fahrrad statt Auto: Eine Stadt im Wandel", paragraphs(
        "In Münster fahren heute mehr Menschen mit dem Fahrrad zur Arbeit als mit dem Auto. Die Stadt hat dafür Straßen umgebaut und Parkplätze gestrichen.",
        "\u201eAnfangs gab es viel Ärger\u201c, sagt Jürgen Köhler vom Verkehrsamt. \u201eHeute möchte niemand zurück.\u201c",
        "Größere Städte schauen genau hin: Auch Köln und Düsseldorf planen ähnliche Maßnahmen."), "de")),
    ("windows-1252", "spanish-recipe", page("Tortilla de patatas clásica", paragraphs(
        "Ingredientes: cuatro patatas medianas, seis huevos, una cebolla, aceite de oliva y sal.",
        "Pela las patatas, córtalas en láminas finas y fríelas a fuego lento durante veinte minutos. ¿Con cebolla o sin cebolla? Aquí la añadimos.",
        "Bate los huevos, mézclalos con las patatas y cuaja la tortilla por ambos lados. ¡Buen provecho!"), "es")),
    ("windows-1252", "english-with-symbols", page("Caf\u00e9 Review: The Corner Roastery", paragraphs(
        "Price range: \u00a33\u2013\u00a36 for coffee, \u20ac-friendly card terminal. Opening hours 7:00\u201318:00.",
        "The flat white was served at about 60\u00b0C, smooth and na\u00efve in the best way. Rating: 4\u00bd out of 5.",
        "\u00a9 2024 Local Bites. All rights reserved."))),
    ("GBK", "chinese-news", page("国务院部署进一步做好就业工作", paragraphs(
        "国务院常务会议今天召开，会议指出，就业是最基本的民生，要把稳就业放在更加突出的位置。",
        "会议要求各地区、各部门加大政策支持力度，帮助高校毕业生和农民工等重点群体实现就业，同时加强职业技能培训。",
        "据统计，今年前三个季度城镇新增就业人员超过一千万人，完成全年目标任务的百分之九十以上。"), "zh-CN")),
    ("GBK", "chinese-forum", page("求助：电脑开机很慢怎么办？", paragraphs(
        "我的电脑用了三年，最近开机要等两三分钟，打开网页也很卡。",
        "已经清理过垃圾文件，也关掉了一些开机启动的软件，但是效果不明显。请问大家有什么好的办法吗？谢谢！",
        "回复：建议换一块固态硬盘，速度会快很多，价格现在也不贵。"), "zh-CN")),
    ("GBK", "chinese-tutorial", page("Python 入门教程：第一课", paragraphs(
        "在开始学习 Python 之前，我们需要先安装 Python 解释器。请访问官方网站下载最新版本。",
        "安装完成以后，打开命令行，输入 python --version，如果看到版本号，说明安装成功了。",
        "下面我们来写第一个程序：print(\"Hello, World!\")。运行这段代码，屏幕上就会显示这句话。"), "zh-CN")),
    ("GBK", "chinese-short", "<html><head><title>通知</title></head><body><p>本周六停电，请大家提前做好准备。</p></body></html>\n"),
    ("Big5", "taiwan-news", page("台北市明年起調整公車票價", paragraphs(
        "台北市政府今天宣布，明年起公車票價將從十五元調整為二十元，這是十多年來第一次調整。",
        "市府表示，由於油價和人事成本持續上漲，業者經營壓力很大，因此必須合理反映成本。",
        "學生和老人仍然可以享受優惠票價，市府也會加強路線規劃，提升服務品質。"), "zh-TW")),
    ("Big5", "hongkong-blog", page("週末去離島走走", paragraphs(
        "這個週末天氣很好，我們一家人坐渡輪去了長洲，在海邊吃了很多新鮮的海鮮。",
        "島上沒有汽車，大家都騎單車或者走路，生活節奏很慢，讓人覺得十分輕鬆。",
        "如果你也想找個地方放鬆一下，我非常推薦這裡，不過記得早點出發，下午人會很多。"), "zh-HK")),
    ("Big5", "traditional-short", "<html><body><p>歡迎光臨本店，今天全部商品八折。</p></body></html>\n"),
    ("Shift_JIS", "japanese-blog", page("はじめての京都ひとり旅", paragraphs(
        "先週、はじめて一人で京都へ行ってきました。朝早く東京を出て、新幹線でお昼前に着きました。",
        "まずは清水寺に行き、それから歩いて祇園の町を見て回りました。古い町並みがとてもきれいでした。",
        "夜はホテルの近くの小さなお店で湯豆腐を食べました。また季節を変えて行きたいと思います。"), "ja")),
    ("Shift_JIS", "japanese-news", page("政府、来年度の予算案を決定", paragraphs(
        "政府は二十日の閣議で、来年度の予算案を決定した。総額は過去最大の規模となった。",
        "社会保障費の増加に加え、防衛費や子ども関連の政策にも多くの予算が充てられた。",
        "財務大臣は記者会見で「財政の健全化にも引き続き取り組む」と述べた。"), "ja")),
    ("Shift_JIS", "japanese-short", "<html><body><p>本日は休業日です。ご了承ください。</p></body></html>\n"),
    ("EUC-JP", "japanese-article", page("毎日の読書習慣をつくる方法", paragraphs(
        "本を読む時間がないという人は多いですが、一日十分だけでも続ければ、一年で何冊も読めます。",
        "おすすめは、寝る前や通勤の電車の中など、毎日同じ時間に読むことです。習慣になると、読まない日が気持ち悪くなります。",
        "読んだ本の感想を短くノートに書いておくと、内容をよく覚えていられます。"), "ja")),
    ("EUC-JP", "japanese-forum", page("質問：日本語の敬語について", paragraphs(
        "日本語を勉強している者ですが、「いらっしゃる」と「おいでになる」の違いがよくわかりません。",
        "どちらも尊敬語だと習いましたが、使い分けはあるのでしょうか。教えていただけると助かります。"), "ja")),
    ("EUC-KR", "korean-news", page("서울시, 내년부터 대중교통 요금 인상", paragraphs(
        "서울시는 내년 상반기부터 지하철과 버스 요금을 인상한다고 밝혔다. 이번 인상은 팔 년 만이다.",
        "시 관계자는 운영 적자가 계속 늘어나고 있어 요금 조정이 불가피하다고 설명했다.",
        "다만 청소년과 어르신에 대한 할인 제도는 그대로 유지된다."), "ko")),
    ("EUC-KR", "korean-blog", page("주말에 다녀온 제주도 여행", paragraphs(
        "지난 주말에 가족과 함께 제주도에 다녀왔습니다. 날씨가 좋아서 바다가 정말 예뻤어요.",
        "첫날에는 한라산 근처를 산책하고, 저녁에는 시장에서 맛있는 음식을 많이 먹었습니다.",
        "다음에는 조금 더 오래 머물면서 천천히 돌아보고 싶어요."), "ko")),
    ("EUC-KR", "korean-short", "<html><body><p>오늘은 휴무입니다. 감사합니다.</p></body></html>\n"),
    ("windows-1250", "czech-article", page("Jak se naučit nový jazyk za jeden rok", paragraphs(
        "Učit se cizí jazyk není snadné, ale s dobrým plánem to zvládne každý. Nejdůležitější je pravidelnost.",
        "Každý den si přečtěte krátký článek, poslechněte si podcast a zapište si deset nových slovíček.",
        "Po třech měsících začněte mluvit s rodilými mluvčími. Chyby nevadí, díky nim se učíte nejrychleji."), "cs")),
    ("windows-1250", "polish-news", page("Ceny mieszkań w Polsce znowu rosną", paragraphs(
        "Według najnowszych danych ceny mieszkań w dużych miastach wzrosły w ciągu roku o ponad dziesięć procent.",
        "Najdrożej jest w Warszawie i Krakowie, gdzie za metr kwadratowy trzeba zapłacić średnio kilkanaście tysięcy złotych.",
        "Eksperci uważają, że w przyszłym roku sytuacja może się jednak zmienić."), "pl")),
    ("windows-1250", "hungarian-page", page("Őszi túra a Bükkben", paragraphs(
        "Az őszi erdő színei csodálatosak: a fák levelei sárgák, pirosak és barnák.",
        "Reggel korán indultunk, és délutánra értünk fel a csúcsra, ahonnan gyönyörű kilátás nyílt a völgyre.",
        "Ha szereted a természetet, feltétlenül látogass el ide ősszel."), "hu")),
    ("windows-1250", "slovak-short", "<html><body><p>Ďakujeme za návštevu. Obchod je dnes zatvorený.</p></body></html>\n"),
    ("windows-1251", "russian-news", page("В Москве открылась новая станция метро", paragraphs(
        "В понедельник в Москве открылась новая станция метро, которая соединила два крупных района города.",
        "По словам мэра, строительство заняло почти три года. Теперь жители смогут добраться до центра за двадцать минут.",
        "В ближайшие годы планируется открыть ещё несколько станций на этой линии."), "ru")),
    ("windows-1251", "ukrainian-page", page("Як правильно заварювати чай", paragraphs(
        "Для смачного чаю потрібна свіжа вода. Її не варто кип’ятити кілька разів.",
        "Зелений чай заварюють водою температурою близько вісімдесяти градусів, а чорний — окропом.",
        "Час заварювання — від двох до п’яти хвилин, залежно від сорту."), "uk")),
    ("windows-1251", "russian-short", "<html><body><p>Сайт временно не работает. Приносим извинения.</p></body></html>\n"),
    ("KOI8-R", "russian-forum", page("Помогите выбрать ноутбук для учёбы", paragraphs(
        "Здравствуйте! Я студент первого курса, ищу недорогой ноутбук для учёбы и программирования.",
        "Бюджет небольшой, около пятидесяти тысяч рублей. Что посоветуете? Важно, чтобы батарея держала долго.",
        "Ответ: посмотрите модели с твердотельным диском и восемью гигабайтами памяти."), "ru")),
    ("KOI8-R", "russian-article", page("История русской литературы", paragraphs(
        "Русская литература девятнадцатого века подарила миру таких писателей, как Пушкин, Толстой и Достоевский.",
        "Их произведения переведены на многие языки и до сих пор читаются во всём мире.",
        "Особое место занимает роман \"Война и мир\", над которым Толстой работал шесть лет."), "ru")),
    ("KOI8-R", "russian-short", "<html><body><p>Добро пожаловать на наш сайт!</p></body></html>\n"),
    ("UTF-16LE", "english-page", page("Release Notes", paragraphs(
        "Version 2.4 fixes the crash on start-up that some users saw after the last update.",
        "The settings window now remembers its size, and exporting to PDF is about twice as fast."))),
    ("UTF-16LE", "chinese-page", page("用户手册", paragraphs(
        "欢迎使用本软件。本手册介绍软件的基本功能和使用方法。",
        "如果在使用过程中遇到问题，请先查看常见问题，或者联系我们的客服人员。"), "zh-CN")),
    ("UTF-16BE", "japanese-page", page("お知らせ", paragraphs(
        "いつもご利用いただき、ありがとうございます。",
        "システムの点検のため、来週の月曜日は午前中サービスを停止いたします。"), "ja")),
]


def main():
    for old in HERE.glob("*.html"):
        old.unlink()
    for encoding, name, text in PAGES:
        (HERE / f"{encoding}--{name}.html").write_bytes(text.encode(CODECS[encoding]))


if __name__ == "__main__":
    main()
