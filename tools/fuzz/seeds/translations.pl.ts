<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pl">
<context>
    <name>Translation_Table_Language_Code</name>
    <message>
        <source>lang</source>
        <translation>pl</translation>
    </message>
</context>
<context>
    <name>Context</name>
    <message>
        <source>Source</source>
        <comment>comment</comment>
        <translation>Źródło</translation>
    </message>
    <message numerus="yes">
        <source>%n item(s)</source>
        <translation>
            <numerusform>%n element</numerusform>
            <numerusform>%n elementy</numerusform>
            <numerusform>%n elementów</numerusform>
        </translation>
    </message>
</context>
</TS>
