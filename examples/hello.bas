' hello.bas: a small rq program to try the converter on
$APPTYPE CONSOLE
$TYPECHECK ON
$INCLUDE "app.inc"

DECLARE SUB Greet (BYVAL who AS STRING)
DECLARE SUB Button1Click (Sender AS PushKey)

DIM count AS INTEGER
DIM total AS INTEGER

SUB Greet (BYVAL who AS STRING)
    ShowMessage("Hello, " + who)
END SUB

SUB Button1Click (Sender AS PushKey)
    count++
    total += count
END SUB

count = 0
total = 10
count++ : PRINT count
total -= 1
count-- ' one step back
Greet "world"
