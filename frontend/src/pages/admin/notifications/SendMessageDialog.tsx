import { useState } from 'react';
import { Button, Input, Modal, Select, TextArea, useSave } from '../../../core/ui';
import { notificationKeys, sendMessage, type OutgoingMessage } from './api';

export const MESSAGE_QUEUED_TEXT = 'Message queued';

type OutgoingChannel = OutgoingMessage['channel'];
const CHANNEL_OPTIONS: readonly OutgoingChannel[] = ['EMAIL', 'SMS', 'WHATSAPP'];

export interface SendMessageDialogProps {
  onClose: () => void;
}

/** A message written by hand, sent on one channel; "Send" waits for a recipient and a message. */
export function SendMessageDialog({ onClose }: SendMessageDialogProps) {
  const [channel, setChannel] = useState<OutgoingChannel>('EMAIL');
  const [recipient, setRecipient] = useState('');
  const [subject, setSubject] = useState('');
  const [body, setBody] = useState('');
  const send = useSave({
    save: sendMessage,
    invalidate: [notificationKeys.all],
    savedText: MESSAGE_QUEUED_TEXT,
    onSaved: onClose,
  });
  const email = channel === 'EMAIL';
  const ready = recipient.trim() !== '' && body.trim() !== '' && !send.saving;
  const submit = () =>
    void send.run({
      channel,
      recipient: recipient.trim(),
      subject: email && subject.trim() !== '' ? subject.trim() : null,
      body: body.trim(),
    });

  return (
    <Modal
      open
      onClose={onClose}
      title="Send message"
      footer={
        <>
          <Button variant="secondary" onClick={onClose}>
            Cancel
          </Button>
          <Button disabled={!ready} loading={send.saving} onClick={submit}>
            Send
          </Button>
        </>
      }
    >
      <div className="grid gap-3">
        <Select label="Channel" value={channel} onChange={(event) => setChannel(event.target.value as OutgoingChannel)}>
          {CHANNEL_OPTIONS.map((option) => (
            <option key={option} value={option}>
              {option}
            </option>
          ))}
        </Select>
        <Input
          label={email ? 'Email address' : 'Mobile number'}
          required
          type={email ? 'email' : 'tel'}
          value={recipient}
          onChange={(event) => setRecipient(event.target.value)}
        />
        {email && <Input label="Subject" value={subject} onChange={(event) => setSubject(event.target.value)} />}
        <TextArea label="Message" required rows={4} value={body} onChange={(event) => setBody(event.target.value)} />
      </div>
    </Modal>
  );
}
