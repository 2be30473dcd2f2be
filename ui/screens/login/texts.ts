// The login card's own texts, shown exactly as written.

export const LOGIN_HEADING = 'Orvo Agent';
export const LOGIN_NOTE = 'একবার ঢুকলে লগআউট না করা পর্যন্ত আর লগইন লাগবে না।';

export const PHONE_PLACEHOLDER = 'মোবাইল নম্বর: 01XXXXXXXXX';

export const PIN_TEXT = 'নম্বর আর ৬ সংখ্যার PIN দিয়ে ঢুকুন।';
export const PIN_PLACEHOLDER = 'PIN ••••••';
export const PIN_SUBMIT = 'লগইন';
export const PIN_SUBMIT_BUSY = 'ঢুকছি…';
export const PIN_TO_SMS = 'প্রথমবার? অথবা PIN ভুলে গেছেন? SMS কোড দিয়ে ঢুকুন';

export const SMS_TEXT =
  'প্রথমবার শুধু একবার SMS কোড দিয়ে নম্বরটা যাচাই হবে। তারপর নিজের PIN বানিয়ে নেবেন।';
export const SMS_SUBMIT = 'কোড পাঠান';
export const SMS_SUBMIT_BUSY = 'পাঠানো হচ্ছে…';
export const SMS_HAVE_CODE = 'কোড আগেই পেয়েছি';
export const SMS_TO_PIN = 'PIN দিয়ে ঢুকুন';

export const CODE_SENT_SUFFIX = ' নম্বরে ৬ সংখ্যার কোড পাঠানো হয়েছে।';
export const CODE_PLACEHOLDER = 'কোড ______';
export const CODE_SUBMIT = 'যাচাই করুন';
export const CODE_SUBMIT_BUSY = 'যাচাই হচ্ছে…';
export const CODE_RESEND = 'কোড পাননি? আবার পাঠান';
export const CODE_CHANGE_NUMBER = 'নম্বর বদলান';

export const SETPIN_TEXT =
  'এখন নিজের ৬ সংখ্যার PIN বানান। এরপর থেকে নম্বর + PIN দিয়েই ঢুকবেন, আর SMS লাগবে না।';
export const SETPIN_NEW_PLACEHOLDER = 'নতুন PIN';
export const SETPIN_REPEAT_PLACEHOLDER = 'আবার একই PIN';
export const SETPIN_MISMATCH = 'দুটো PIN মেলেনি।';
export const SETPIN_SUBMIT = 'PIN রাখুন';
export const SETPIN_SUBMIT_BUSY = 'রাখছি…';
export const SETPIN_LATER = 'পরে করব';

export const PIN_CHANGE_LABEL = 'লগইন PIN (SMS কোড ছাড়া ঢুকতে)';
export const PIN_CHANGE_PLACEHOLDER = '৬ সংখ্যার PIN';
export const PIN_CHANGE_SUBMIT = 'সেট করুন';
export const PIN_CHANGE_SUBMIT_BUSY = '…';
export const PIN_CHANGE_DONE = '✓ PIN সেট হয়েছে। এখন নম্বর + PIN দিয়ে যেকোনো ডিভাইসে লগইন করা যাবে।';
