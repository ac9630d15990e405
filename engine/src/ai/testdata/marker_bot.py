# Test bot: its first answer holds an attack-move of unit 903 to (7, 7), a group attack-move,
# then attack-moves to (300, 400) and (1, 1); every later answer holds group orders only.
import sys

answers = 0
while True:
    line = sys.stdin.readline()
    if not line:
        break
    if '"type":"init"' in line:
        sys.stdout.write("ready\n")
    else:
        answers += 1
        if answers == 1:
            actions = ('{"type":"attack_move","unit_id":903,"x":7.0,"y":7.0},'
                       '{"type":"attack_move_group","unit_ids":[901,902],"x":9.0,"y":9.0},'
                       '{"type":"attack_move","unit_id":901,"x":300.0,"y":400.0},'
                       '{"type":"attack_move","unit_id":902,"x":1.0,"y":1.0}')
        else:
            actions = '{"type":"attack_move_group","unit_ids":[901],"x":5.0,"y":5.0}'
        sys.stdout.write('{"type":"actions","data":{"actions":[%s]}}\n' % actions)
    sys.stdout.flush()
